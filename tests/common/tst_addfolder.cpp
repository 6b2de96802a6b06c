// The folder routines: wildcard matching, the file name array, the
// breadth-first folder list.

#include "TestFiles.h"
#include "AddFolder.h"
#include "DirectorySearch.h"
#include "ErrorReport.h"
#include "FakeUi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using testfiles::touch;

namespace {

// The array is indexed from 1 to upperBound, and index 0 holds an empty string. Names are sorted
// because the listing order is not fixed.
QStringList namesOf(const FileNameArray &a)
{
    QStringList names;
    for (int i = 1; i <= a.upperBound(); ++i)
        names << a[i];
    names.sort();
    return names;
}

// Counts the slashes after the root. Root "/t/" and folder "/t/b/x/" leave "b/x/", which gives
// depth 2.
int depthBelow(const QString &root, const QString &folder)
{
    return int(folder.mid(root.size()).count(QLatin1Char('/')));
}
} // namespace

class TestAddFolder : public QObject {
    Q_OBJECT
private slots:
    void wildcard_data();
    void wildcard();
    void emptyFolderHasUpperBoundZero();
    void listsEveryMatch_data();
    void listsEveryMatch();
    void listsHiddenFilesButNoFoldersOrFolderLinks();
    void trailingSeparatorMakesNoDifference();
    void collectSubfoldersIsBreadthFirst();
    void collectSubfoldersNeverFollowsLinks();
    void oneReadingWalkListsAsCollectThenList();
    void collectSubfoldersHandlesDeepTrees();
    void rootFolderGivesNoDoubledSeparator();
};

void TestAddFolder::wildcard_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("match");
    // "*.*" matches names with no dot, as in DOS-style wildcards. The rows then pin case folding,
    // which covers non-ASCII letters too, backtracking over stars, and brackets as literal
    // characters.
    QTest::newRow("star-dot-star matches a name without a dot") << "*.*" << "README" << true;
    QTest::newRow("star-dot-star matches a dot name") << "*.*" << ".hidden" << true;
    QTest::newRow("extension, other case") << "*.zip" << "A.ZIP" << true;
    QTest::newRow("extension is not a prefix") << "*.zip" << "a.zipx" << false;
    QTest::newRow("extension must follow a dot") << "*.zip" << "azip" << false;
    QTest::newRow("question mark is one character") << "?.txt" << "a.txt" << true;
    QTest::newRow("question mark is not two") << "?.txt" << "ab.txt" << false;
    QTest::newRow("answer with a leading dot") << "*..zip" << "a..zip" << true;
    QTest::newRow("answer with a leading dot, single dot name") << "*..zip" << "a.zip" << false;
    QTest::newRow("star needs back-tracking") << "*a*b" << "xaxab" << true;
    QTest::newRow("star back-tracking fails") << "*a*b" << "xaxac" << false;
    QTest::newRow("non-ASCII letters ignore case") << "*.ÄRG" << "x.ärg" << true;
    QTest::newRow("star matches the empty run") << "*.txt" << ".txt" << true;
    QTest::newRow("literal brackets are not classes") << "*[1].zip" << "a[1].zip" << true;
    QTest::newRow("literal brackets do not match a digit") << "*[1].zip" << "a1.zip" << false;
}

void TestAddFolder::wildcard()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, match);
    QCOMPARE(matchesWildcard(name, pattern), match);
}

// A subfolder is not a file, so the array stays empty. Reading past upperBound throws
// RuntimeError, and a folder that does not exist also gives upperBound 0 instead of failing.
void TestAddFolder::emptyFolderHasUpperBoundZero()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const FileNameArray names = ListFolderFiles(dir.path(), "*.*");
    QCOMPARE(names.upperBound(), 0);
    QCOMPARE(names[0], QString());
    QVERIFY_THROWS_EXCEPTION(RuntimeError, names[1]);
    QCOMPARE(ListFolderFiles(dir.path() + "/missing", "*.*").upperBound(), 0);
}

void TestAddFolder::listsEveryMatch_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    // The counts sit around 100, which the row names give as what the first room holds, so the
    // array has to grow once and then several times.
    QTest::newRow("as many as the first room holds") << 100;
    QTest::newRow("one more") << 101;
    QTest::newRow("several rooms") << 250;
}

void TestAddFolder::listsEveryMatch()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    QStringList want;
    for (int i = 0; i < count; ++i) {
        want << QString("f%1.zip").arg(i);
        touch(dir.filePath(want.last()));
    }
    // A file that does not match the pattern must be left out of the count.
    touch(dir.filePath("other.txt"));
    const FileNameArray names = ListFolderFiles(dir.path(), "*.zip");
    QCOMPARE(names.upperBound(), count);
    want.sort();
    QCOMPARE(namesOf(names), want);
}

void TestAddFolder::listsHiddenFilesButNoFoldersOrFolderLinks()
{
    QTemporaryDir dir;
    touch(dir.filePath(".hidden"));
    touch(dir.filePath("plain.txt"));
    touch(dir.filePath("~temp.txt"));
    QDir(dir.path()).mkdir("folder.txt");
    // A link to a folder, a link to nowhere and a FIFO all match "*.*" and must still be left out,
    // while the link to a plain file is listed.
    QVERIFY(::symlink(dir.filePath("folder.txt").toLocal8Bit(), dir.filePath("dirlink.txt").toLocal8Bit()) == 0);
    QVERIFY(::symlink(dir.filePath("plain.txt").toLocal8Bit(), dir.filePath("filelink.txt").toLocal8Bit()) == 0);
    QVERIFY(::symlink("nowhere", dir.filePath("dangling.txt").toLocal8Bit()) == 0);
    QVERIFY(::mkfifo(dir.filePath("pipe.txt").toLocal8Bit(), 0600) == 0);
    // "~" names are the callers' business: the array holds them.
    QCOMPARE(namesOf(ListFolderFiles(dir.path(), "*.*")),
             QStringList({".hidden", "filelink.txt", "plain.txt", "~temp.txt"}));
}

void TestAddFolder::trailingSeparatorMakesNoDifference()
{
    QTemporaryDir dir;
    touch(dir.filePath("a.zip"));
    touch(dir.filePath("b.ZIP"));
    // b.ZIP matches "*.zip" because matching ignores case. A trailing separator on the folder
    // gives the same names.
    QCOMPARE(namesOf(ListFolderFiles(dir.path(), "*.zip")), QStringList({"a.zip", "b.ZIP"}));
    QCOMPARE(namesOf(ListFolderFiles(dir.path() + "/", "*.zip")), QStringList({"a.zip", "b.ZIP"}));
}

void TestAddFolder::collectSubfoldersIsBreadthFirst()
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    // "what?" checks that a wildcard character in a folder name is taken literally, and ".git"
    // that hidden folders are collected.
    for (const char *p : {"b/x/deep/deeper", "a/y", "a/z", ".git/objects", "what?/inside", "c"})
        QVERIFY(QDir(dir.path()).mkpath(p));
    QStringList folders{root};
    // CollectSubfolders appends to the list it is given, starting from the root, which carries a
    // trailing slash.
    CollectSubfolders(folders);

    QStringList expected{root};
    for (const char *p : {"b/", "b/x/", "b/x/deep/", "b/x/deep/deeper/", "a/", "a/y/", "a/z/",
                          ".git/", ".git/objects/", "what?/", "what?/inside/", "c/"})
        expected << root + p;
    // The sorted comparison checks which folders were found. The loop below checks their order:
    // depth never falls, every parent comes earlier, and folders at one depth keep their parents'
    // order.
    QStringList sorted = folders;
    sorted.sort();
    expected.sort();
    QCOMPARE(sorted, expected);

    QCOMPARE(folders.first(), root);
    int lastDepth = 0;
    int lastParentPos = -1;
    for (qsizetype i = 1; i < folders.size(); ++i) {
        const QString &f = folders.at(i);
        QVERIFY(f.endsWith('/'));
        const int depth = depthBelow(root, f);
        QVERIFY2(depth >= lastDepth, qPrintable(f));
        // Grouped by parent, parents in list order.
        const QString parent = f.left(f.lastIndexOf('/', -2) + 1);
        const int parentPos = int(folders.indexOf(parent));
        QVERIFY(parentPos >= 0 && parentPos < i);
        if (depth == lastDepth)
            QVERIFY2(parentPos >= lastParentPos, qPrintable(f));
        lastDepth = depth;
        lastParentPos = parentPos;
    }
}

void TestAddFolder::oneReadingWalkListsAsCollectThenList()
{
    QTemporaryDir dir;
    for (const char *f : {"r1.txt", "~r.txt", "b/x/deep/d.zip", "b/x/x1", "b/~x", "a/y/y.zip", "a/a1.ZIP",
                          "a/z/~z.zip", "c/c1.zip", "c/c2.txt", ".hidden/h.zip"})
        touch(dir.filePath(f));
    QVERIFY(QDir(dir.path()).mkpath("empty/inner"));
    // One link to a folder and one to a file, with empty folders beside them, so both walks must
    // agree on what they follow and what they list.
    QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("c/link-to-a")));
    QVERIFY(QFile::link(dir.filePath("r1.txt"), dir.filePath("c/link-to-r1.zip")));
    for (const QString pattern : {QStringLiteral("*.*"), QStringLiteral("*.zip")}) {
        QStringList folders{dir.path() + "/"}, twoPasses, onePass;
        CollectSubfolders(folders);
        forEachListedFile(folders, pattern, [&](const QString &p) { twoPasses << p; });
        forEachFileBreadthFirst(dir.path() + "/", pattern, [&](const QString &p) { onePass << p; });
        QVERIFY(!onePass.isEmpty());
        // The single walk must hand on the same paths, in the same order, as collecting every
        // folder first and then listing them.
        QCOMPARE(onePass, twoPasses);
    }
}

void TestAddFolder::collectSubfoldersNeverFollowsLinks()
{
    QTemporaryDir outside;
    QVERIFY(QDir(outside.path()).mkpath("secret/more"));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("real"));
    QVERIFY(::symlink(outside.path().toLocal8Bit(), dir.filePath("link").toLocal8Bit()) == 0);
    QVERIFY(::symlink(dir.path().toLocal8Bit(), dir.filePath("real/loop").toLocal8Bit()) == 0);
    QStringList folders{dir.path() + "/"};
    CollectSubfolders(folders);
    // Neither the link to a folder outside the tree nor the link back to the tree's own root is
    // followed: only real is added.
    QCOMPARE(folders, QStringList({dir.path() + "/", dir.path() + "/real/"}));
}

void TestAddFolder::collectSubfoldersHandlesDeepTrees()
{
    // Deeper than the path length allows to be opened in one piece is not
    // needed: 1,500 levels already show the order and that depth costs no stack.
    QTemporaryDir dir("/dev/shm/qf-deep-XXXXXX");
    // Each level adds "/d", so after 1,500 levels the list holds 1,501 folders with the root, and
    // the deepest comes last.
    QString path = dir.path();
    for (int i = 0; i < 1500; ++i) {
        path += "/d";
        QVERIFY(::mkdir(path.toLocal8Bit(), 0700) == 0);
    }
    QStringList folders{dir.path() + "/"};
    CollectSubfolders(folders);
    QCOMPARE(folders.size(), 1501);
    QCOMPARE(folders.last(), path + "/");
}

void TestAddFolder::rootFolderGivesNoDoubledSeparator()
{
    // The scan puts the chosen folder plus a separator first, so the root
    // gives "//": every path handed on must still read "/name".
    QStringList seen;
    // The root is given twice, once as "//" and once as "/". Every file must appear once for each
    // form, with a single leading slash.
    forEachListedFile({"//", "/"}, "*.*", [&](const QString &path) { seen << path; });
    if (seen.isEmpty())
        QSKIP("the root folder holds no files here");
    for (const QString &path : seen) {
        QVERIFY2(!path.startsWith("//"), qPrintable(path));
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // One slash means only the root's own files are listed; no subfolder is entered.
        QCOMPARE(path.count('/'), 1);
    }
    QCOMPARE(seen.size() % 2, 0);
}

QTEST_MAIN(TestAddFolder)
#include "tst_addfolder.moc"
