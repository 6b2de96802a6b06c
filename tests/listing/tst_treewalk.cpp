// The walk over an extracted tree: order, "~" rules and the row text.

#include "TestFiles.h"
#include "ErrorReport.h"
#include "FakeUi.h"
#include "TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using testfiles::touch;

namespace {

QStringList walk(const QString &folder, const QString &label)
{
    QStringList rows;
    ListExtractedFiles(folder, label, [&](const QString &row) { rows << row; });
    return rows;
}
} // namespace

class TestTreeWalk : public QObject {
    Q_OBJECT
private slots:
    void rootFilesComeFirstThenLevelByLevel();
    void tildeFilesAreSkippedAtEveryDepth();
    void emptyFoldersAndMissingFolderGiveNoRows();
    void labelReplacesOnlyTheLeadingScratchPath_data();
    void labelReplacesOnlyTheLeadingScratchPath();
    void innerPathHoldingTheScratchPathStaysIntact();
    void linksAreListedButNeverFollowed();
};

void TestTreeWalk::rootFilesComeFirstThenLevelByLevel()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    touch(scratch + "/zzz.txt");
    touch(scratch + "/aaa/one.txt");
    touch(scratch + "/aaa/bbb/two.txt");
    touch(scratch + "/.github/workflow.yml");
    const QStringList rows = walk(scratch, "/zips/a.zip");
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QString("/zips/a.zip/zzz.txt"));
    QStringList level1 = rows.mid(1, 2);
    level1.sort();
    QCOMPARE(level1, QStringList({"/zips/a.zip/.github/workflow.yml", "/zips/a.zip/aaa/one.txt"}));
    QCOMPARE(rows[3], QString("/zips/a.zip/aaa/bbb/two.txt"));
}

void TestTreeWalk::tildeFilesAreSkippedAtEveryDepth()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    touch(scratch + "/~root.txt");
    touch(scratch + "/keep~.txt");
    touch(scratch + "/d/~inner.txt");
    touch(scratch + "/~folder/listed.txt");
    touch(scratch + "/~folder/~not.txt");
    QStringList rows = walk(scratch, "L");
    rows.sort();
    QCOMPARE(rows, QStringList({"L/keep~.txt", "L/~folder/listed.txt"}));
}

void TestTreeWalk::emptyFoldersAndMissingFolderGiveNoRows()
{
    FakeUi fake;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("tempUnzip/a/b/c"));
    QCOMPARE(walk(dir.filePath("tempUnzip"), "L"), QStringList());
    QCOMPARE(walk(dir.filePath("missing"), "L"), QStringList());
}

void TestTreeWalk::labelReplacesOnlyTheLeadingScratchPath_data()
{
    QTest::addColumn<QString>("labelTail");
    QTest::newRow("plain") << "/zips/a.zip";
    QTest::newRow("regex characters") << "/zips/(a)+[b]*.zip$^\\1";
    QTest::newRow("replacement markers") << "/zips/\\0&$1.zip";
}

void TestTreeWalk::labelReplacesOnlyTheLeadingScratchPath()
{
    FakeUi fake;
    QFETCH(QString, labelTail);
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    touch(scratch + "/docs/x.txt");
    // The label itself holds the scratch path: it must come out unchanged.
    const QString label = scratch + labelTail;
    QCOMPARE(walk(scratch, label), QStringList{label + "/docs/x.txt"});
}

void TestTreeWalk::innerPathHoldingTheScratchPathStaysIntact()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    // An archive whose inner folders spell the scratch path again.
    const QString inner = scratch.mid(1) + "/x.txt";
    touch(scratch + "/" + inner);
    QCOMPARE(walk(scratch, "/zips/a.zip"), QStringList{"/zips/a.zip/" + inner});
    QCOMPARE(resultRowText(scratch + "/" + inner, scratch, "L"), "L/" + inner);
}

void TestTreeWalk::linksAreListedButNeverFollowed()
{
    FakeUi fake;
    QTemporaryDir outside;
    touch(outside.filePath("secret/s.txt"));
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    touch(scratch + "/f.txt");
    QVERIFY(::symlink(outside.filePath("secret").toLocal8Bit(), (scratch + "/dirlink").toLocal8Bit()) == 0);
    QVERIFY(::symlink("f.txt", (scratch + "/filelink").toLocal8Bit()) == 0);
    QStringList rows = walk(scratch, "L");
    rows.sort();
    QCOMPARE(rows, QStringList({"L/f.txt", "L/filelink"}));
}

QTEST_MAIN(TestTreeWalk)
#include "tst_treewalk.moc"
