// Trees removed on the remover's thread: moved aside at once, gone when the
// run finishes, a failure said once at the end, a killed run's leftovers
// swept, never a link or someone else's folder.

#include "FakeUi.h"
#include "ScratchFolder.h"
#include "TreeRemover.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Spreads empty files over up to nine subfolders by i % 9, so i = 10 gives d1/f10; missing folders
// are made first.
void fill(const QString &folder, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString path = folder + QStringLiteral("/d%1/f%2").arg(i % 9).arg(i);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

// Hidden and system entries are included, so no leftover escapes the name list.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestTreeRemover : public QObject {
    Q_OBJECT

private slots:
    void retiredTreesAreGoneAtTheEnd();
    void leftoversOfAKilledRunAreSwept();
    void aFailureIsSaidOnceAtTheEnd();
};

void TestTreeRemover::retiredTreesAreGoneAtTheEnd()
{
    QTemporaryDir parent;
    const QString scratch = parent.filePath(QStringLiteral("tempUnzip"));
    FakeUi ui;
    TreeRemover remover;
    // Trees of many top folders, of one, of one inside one with a file
    // and a link to a folder outside beside it.
    const QString outside = parent.filePath(QStringLiteral("outside"));
    fill(outside, 1);
    // Five rounds reuse one scratch name, and round % 3 picks the layout: rounds 0 and 3 are flat,
    // 1 and 4 sit under "top", and 2 is nested with a file and a link.
    for (int round = 0; round < 5; ++round) {
        createScratchFolder(scratch);
        if (round % 3 == 0)
            fill(scratch, 300);
        else if (round % 3 == 1)
            fill(scratch + QStringLiteral("/top"), 300);
        else {
            fill(scratch + QStringLiteral("/a/b"), 300);
            QVERIFY(QFile(scratch + QStringLiteral("/a/file")).open(QIODevice::WriteOnly));
            QVERIFY(QFile::link(outside, scratch + QStringLiteral("/a/b/link")));
        }
        // retire moves the tree aside at once; removing it happens later.
        QVERIFY(remover.retire(scratch));
        QVERIFY(!QFileInfo::exists(scratch));  // free for the next archive at once
    }
    // After finish, only "outside" is left and it still holds its file, so the link was removed
    // without being followed.
    remover.finish(nullptr);
    QCOMPARE(namesIn(parent.path()), QStringList{"outside"});
    QCOMPARE(namesIn(outside + QStringLiteral("/d0")), QStringList{"f0"});
    QVERIFY(ui.messages.isEmpty());
}

void TestTreeRemover::leftoversOfAKilledRunAreSwept()
{
    QTemporaryDir parent;
    const QString scratch = parent.filePath(QStringLiteral("tempUnzip"));
    // A ".gone-" folder as an earlier run leaves it: sweepLeftovers must remove it, while the
    // ".gone-" link beside it stays.
    fill(scratch + QStringLiteral(".gone-123-1"), 20);
    fill(parent.filePath(QStringLiteral("elsewhere")), 1);
    QVERIFY(QFile::link(parent.filePath(QStringLiteral("elsewhere")), scratch + QStringLiteral(".gone-124-1")));
    FakeUi ui;
    TreeRemover remover;
    remover.sweepLeftovers(scratch);
    remover.finish(nullptr);
    // The link is kept and its target untouched.
    QCOMPARE(namesIn(parent.path()), (QStringList{"elsewhere", "tempUnzip.gone-124-1"}));
    QCOMPARE(namesIn(parent.filePath(QStringLiteral("elsewhere"))), QStringList{"d0"});
}

void TestTreeRemover::aFailureIsSaidOnceAtTheEnd()
{
    QTemporaryDir parent;
    const QString scratch = parent.filePath(QStringLiteral("tempUnzip"));
    createScratchFolder(scratch);
    fill(scratch, 3);
    const QString stuck = scratch + QStringLiteral("/d0/f0");
    // One immutable file keeps its moved-aside tree from being removed.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuck}) != 0)
        QSKIP("chattr +i is not possible here");
    FakeUi ui;
    {
        TreeRemover remover;
        QVERIFY(remover.retire(scratch));
        remover.finish(nullptr);
        // asideName(scratch, 1) names where the first retire moved the tree; the flag is cleared
        // there so the tree can be deleted.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), TreeRemover::asideName(scratch, 1)
                                                                             + QStringLiteral("/d0/f0")});
    }
    // The failure is shown once, after finish.
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages[0].text.contains(QStringLiteral("modKillFolder.KillFolder at line 104")));
    // Removes what the failed removal left.
    removeFolderTree(TreeRemover::asideName(scratch, 1));
}

QTEST_MAIN(TestTreeRemover)
#include "tst_treeremover.moc"
