// The folder scan behind PushButton4: the extension box, the folder
// chooser, and the rows it appends through its window host.

#include "FakeUi.h"
#include "FolderScan.h"
#include "TestFiles.h"
#include "TestWindowHost.h"

#include <QTemporaryDir>
#include <QTest>

using testfiles::touch;

// Each test makes its own FakeUi, which hands out queued answers for the extension box and the
// folder chooser; when no answer is queued, the dialog counts as cancelled, as the cancel test
// relies on.
class TestFolderScan : public QObject {
    Q_OBJECT
private slots:
    void scanAsksAndAppendsBreadthFirst();
    void scanStopsOnEmptyAnswerOrCancelledFolder();
    void scanUsesAnswerAsTyped();
    void scanTwiceAppendsTwice();
};

// Rows come out level by level: the two top-level zips, then the two one folder down, then
// a/b/deep.zip. Names starting with ~ are skipped, dot folders are entered, and TOP2.Zip shows the
// extension matches in any case.
void TestFolderScan::scanAsksAndAppendsBreadthFirst()
{
    FakeUi fake;
    QTemporaryDir dir;
    touch(dir.filePath("top.zip"));
    touch(dir.filePath("TOP2.Zip"));
    touch(dir.filePath("~lock.zip"));
    touch(dir.filePath("notes.txt"));
    touch(dir.filePath("a/b/deep.zip"));
    touch(dir.filePath("a/mid.zip"));
    touch(dir.filePath("a/~mid.zip"));
    touch(dir.filePath(".hidden/h.zip"));
    fake.inputAnswers << "zip";
    fake.folderAnswers << dir.path();

    QStringList rows;
    QList<int> pointers;
    // The first callback collects each appended row and the second collects every value the scan
    // reports, so both can be checked after the click.
    TestWindowHost host(nullptr, [&](const QString &r) { rows << r; }, [&](int s) { pointers << s; });
    FolderScan(host).PushButton4_Click();

    QCOMPARE(fake.inputs.size(), 1);
    QCOMPARE(fake.inputs[0].prompt,
             QString("Enter file extension to load:\r\r(* for all files, txt for all txt "
                     "files, doc for all doc files, etc.)"));
    QCOMPARE(fake.inputs[0].title, QString());
    // The box opens already filled with zip, which is also what the test types back.
    QCOMPARE(fake.inputs[0].defaultText, QString("zip"));
    QCOMPARE(fake.folderPrompts, QStringList{"Please select folder:"});
    // The scan reports exactly two values, 11 and then 0, and shows no message.
    QCOMPARE(pointers, QList<int>({11, 0}));
    QVERIFY(fake.messages.isEmpty());

    QCOMPARE(rows.size(), 5);
    // Order within one level is not fixed, so each level is sorted before it is compared.
    QStringList top = rows.mid(0, 2);
    top.sort();
    QCOMPARE(top, QStringList({dir.path() + "/TOP2.Zip", dir.path() + "/top.zip"}));
    QStringList level1 = rows.mid(2, 2);
    level1.sort();
    // a/~mid.zip is missing here because of its ~ prefix.
    QCOMPARE(level1, QStringList({dir.path() + "/.hidden/h.zip", dir.path() + "/a/mid.zip"}));
    QCOMPARE(rows[4], dir.path() + "/a/b/deep.zip");
}

void TestFolderScan::scanStopsOnEmptyAnswerOrCancelledFolder()
{
    FakeUi fake;
    QTemporaryDir dir;
    touch(dir.filePath("a.zip"));
    QStringList rows;
    QList<int> pointers;
    auto scan = [&] {
        TestWindowHost host(nullptr, [&](const QString &r) { rows << r; }, [&](int s) { pointers << s; });
        FolderScan(host).PushButton4_Click();
    };
    // Nothing is queued yet, so the extension box returns empty and the folder chooser must never
    // open.
    scan();  // Cancel in the extension box
    QVERIFY(fake.folderPrompts.isEmpty());
    fake.inputAnswers << "zip";
    // The extension is answered but no folder is queued, so the chooser is cancelled after being
    // shown once.
    scan();  // Cancel in the folder chooser
    QCOMPARE(fake.folderPrompts.size(), 1);
    QVERIFY(rows.isEmpty());
    // A cancelled scan neither appends rows nor reports any value.
    QVERIFY(pointers.isEmpty());
    QVERIFY(fake.messages.isEmpty());
}

void TestFolderScan::scanUsesAnswerAsTyped()
{
    FakeUi fake;
    QTemporaryDir dir;
    touch(dir.filePath("a.zip"));
    touch(dir.filePath("b..zip"));
    touch(dir.filePath("README"));
    // Each call queues its own answer and folder so that every scan uses up exactly one of each.
    auto scan = [&](const QString &answer) {
        fake.inputAnswers << answer;
        fake.folderAnswers << dir.path();
        QStringList rows;
        TestWindowHost host(nullptr, [&](const QString &r) { rows << r; }, [](int) {});
        FolderScan(host).PushButton4_Click();
        rows.sort();
        return rows;
    };
    // With * every file is taken, even README, which has no extension.
    QCOMPARE(scan("*"), QStringList({dir.path() + "/README", dir.path() + "/a.zip",
                                     dir.path() + "/b..zip"}));
    // .zip matches only b..zip, whose name ends in ..zip; a.zip does not match.
    QCOMPARE(scan(".zip"), QStringList({dir.path() + "/b..zip"}));
    // The leading space is kept, so nothing matches.
    QCOMPARE(scan(" zip"), QStringList());
    QCOMPARE(scan("ZIP"), QStringList({dir.path() + "/a.zip", dir.path() + "/b..zip"}));
}

// Rows are shared across both presses: a second scan of the same folder adds its rows again and
// nothing is removed as a duplicate.
void TestFolderScan::scanTwiceAppendsTwice()
{
    FakeUi fake;
    QTemporaryDir dir;
    touch(dir.filePath("a.zip"));
    QStringList rows;
    for (int i = 0; i < 2; ++i) {
        fake.inputAnswers << "zip";
        fake.folderAnswers << dir.path();
        TestWindowHost host(nullptr, [&](const QString &r) { rows << r; }, [](int) {});
        FolderScan(host).PushButton4_Click();
    }
    QCOMPARE(rows, QStringList({dir.path() + "/a.zip", dir.path() + "/a.zip"}));
}

QTEST_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
