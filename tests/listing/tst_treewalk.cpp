// The walk over an extracted tree: order, "~" rules and the row text.

#include "TestFiles.h"
#include "ErrorReport.h"
#include "FakeUi.h"
#include "FolderRemoval.h"
#include "TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::touch;

namespace {

// Collects rows through the overload whose callback takes only the row text.
QStringList walk(const QString &folder, const QString &label)
{
    QStringList rows;
    ListExtractedFiles(folder, label, [&](const QString &row) { rows << row; });
    return rows;
}

// Creates `name` (raw bytes) below the folder open as `at` and opens it.
int makeFolderAt(int at, const QByteArray &name)
{
    // Works from an open folder descriptor, so raw name bytes never pass through a full path;
    // returns -1 on failure, otherwise a descriptor the caller must close.
    if (::mkdirat(at, name.constData(), 0700) != 0)
        return -1;
    return ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY);
}

bool writeFileAt(int at, const QByteArray &name, const QByteArray &bytes)
{
    // O_EXCL makes an existing name fail instead of being overwritten.
    const int fd = ::openat(at, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    // The close is attempted even after a short write, and both results must succeed.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// The process's descriptor limit lowered for one test, restored after.
class DescriptorLimit {
public:
    // Lowers only the soft limit; ok() reports whether that worked, and the destructor puts the
    // saved limits back.
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_saved {};
    bool m_ok = false;
};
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
    void namesKeptAsTheirBytes_data();
    void namesKeptAsTheirBytes();
    void deepAndWideChainsListedWholeInOrder();
    void detailsReportedByTheExtractionAreTaken();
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
    // The order within a level is not fixed, so the two level-one rows are sorted before
    // comparing.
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
    // Only files whose name starts with "~" are skipped: "keep~.txt" stays, and "~folder" is still
    // entered, so skipped counts ~root, ~inner and ~not, 3 in all.
    touch(scratch + "/~root.txt");
    touch(scratch + "/keep~.txt");
    touch(scratch + "/d/~inner.txt");
    touch(scratch + "/~folder/listed.txt");
    touch(scratch + "/~folder/~not.txt");
    QStringList rows;
    int skipped = 0;
    ListExtractedFiles(scratch, "L", [&](const FoundFile &f) { rows << f.row; }, &skipped);
    rows.sort();
    QCOMPARE(rows, QStringList({"L/keep~.txt", "L/~folder/listed.txt"}));
    QCOMPARE(skipped, 3);
}

void TestTreeWalk::emptyFoldersAndMissingFolderGiveNoRows()
{
    FakeUi fake;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("tempUnzip/a/b/c"));
    // Empty folders give no rows, and a missing root gives none without throwing.
    QCOMPARE(walk(dir.filePath("tempUnzip"), "L"), QStringList());
    QCOMPARE(walk(dir.filePath("missing"), "L"), QStringList());
}

void TestTreeWalk::labelReplacesOnlyTheLeadingScratchPath_data()
{
    QTest::addColumn<QString>("labelTail");
    QTest::newRow("plain") << "/zips/a.zip";
    // The label is inserted as literal text, so regex and replacement markers must come out
    // unchanged.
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
    // The label begins with the scratch path itself, yet only the leading scratch path of each
    // found file is replaced, once.
    QCOMPARE(walk(scratch, label), QStringList{label + "/docs/x.txt"});
}

void TestTreeWalk::innerPathHoldingTheScratchPathStaysIntact()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    // An archive whose inner folders spell the scratch path again.
    const QString inner = scratch.mid(1) + "/x.txt";
    // The inner folders repeat the scratch path without its leading "/", and they must survive in
    // the row.
    touch(scratch + "/" + inner);
    QCOMPARE(walk(scratch, "/zips/a.zip"), QStringList{"/zips/a.zip/" + inner});
    // resultRowText replaces only the leading scratch path.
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
    // The link to the outside folder gives no row and is not entered; the link to a file is listed
    // like a file.
    QVERIFY(::symlink(outside.filePath("secret").toLocal8Bit(), (scratch + "/dirlink").toLocal8Bit()) == 0);
    QVERIFY(::symlink("f.txt", (scratch + "/filelink").toLocal8Bit()) == 0);
    QStringList rows = walk(scratch, "L");
    rows.sort();
    QCOMPARE(rows, QStringList({"L/f.txt", "L/filelink"}));
}

void TestTreeWalk::namesKeptAsTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // Each row's bytes do not survive decoding and encoding again; "shown" is how such a name
    // appears in a row.
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF" "docs") << QChar(0xFEFF) + QString("docs");
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF" "b") << QString::fromUtf8("a\uFFFD\uFFFDb");
    QTest::newRow("surrogate half") << QByteArray("s\xED\xA0\x80") << QString::fromUtf8("s\uFFFD\uFFFD\uFFFD");
    QTest::newRow("latin-1 byte") << QByteArray("caf\xE9") << QString::fromUtf8("caf\uFFFD");
}

// A name whose bytes do not come back from decoding and encoding again: a
// folder of that name keeps everything below it, a file its size and time.
void TestTreeWalk::namesKeptAsTheirBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    FakeUi fake;
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    QVERIFY(QDir().mkpath(scratch));
    // Everything is created through descriptors, so the raw bytes are used as names directly.
    const int top = ::open(QFile::encodeName(scratch).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(top >= 0);
    const int folder = makeFolderAt(top, name);
    // inner is attempted only if folder was made, so the single check below covers both.
    const int inner = folder >= 0 ? makeFolderAt(folder, name) : -1;
    QVERIFY(inner >= 0);
    QVERIFY(writeFileAt(top, name + ".txt", "12345"));
    QVERIFY(writeFileAt(folder, "a.txt", "a"));
    QVERIFY(writeFileAt(inner, name, "deeper"));
    // A fixed time shows "modified" comes from the file itself.
    const struct timespec when[2] = {{1600000000, 0}, {1600000000, 0}};
    QVERIFY(::utimensat(top, (name + ".txt").constData(), when, 0) == 0);
    ::close(inner);
    ::close(folder);
    ::close(top);

    QVector<FoundFile> found;
    ListExtractedFiles(scratch, "L", [&](const FoundFile &f) { found << f; });
    // The root file comes first, then the level-one file, then the file two folders down.
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[0].row, "L/" + shown + ".txt");
    QCOMPARE(found[0].inner, shown + ".txt");
    QCOMPARE(found[0].size, 5);
    QCOMPARE(found[0].modified, 1600000000);
    QCOMPARE(found[1].row, "L/" + shown + "/a.txt");
    // A file two folders deep under undecodable names is still found, so the walk reaches entries
    // by their bytes, not by their displayed text.
    QCOMPARE(found[2].row, "L/" + shown + "/" + shown + "/" + shown);
    QCOMPARE(found[2].size, 6);
}

// Chains deeper than any path can name, and more of them side by side than
// the walk may hold descriptors for: every file is found, level by level,
// each level's chains in the order of the first.
void TestTreeWalk::deepAndWideChainsListedWholeInOrder()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    QVERIFY(QDir().mkpath(scratch));
    // Each "/d" adds two bytes, so chain 0's deepest path passes PATH_MAX (with 4096, 2098 levels
    // give over 4196 bytes).
    const int chains = 40, depth = 30, deepest = PATH_MAX / 2 + 50;
    const int top = ::open(QFile::encodeName(scratch).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(top >= 0);
    for (int c = 0; c < chains; ++c) {
        const int levels = c == 0 ? deepest : depth;
        int fd = makeFolderAt(top, QByteArray::number(c));
        for (int level = 1; fd >= 0 && level <= levels; ++level) {
            // Every chain has a file at levels 1 to 30, and chain 0 also one at its bottom, so
            // there are chains * depth + 1 rows.
            const bool withFile = level <= depth || level == levels;
            QVERIFY(!withFile || writeFileAt(fd, "f" + QByteArray::number(level), "x"));
            // -2 marks the bottom reached normally, and the QCOMPARE after the loop shows every
            // level was made.
            const int next = level < levels ? makeFolderAt(fd, "d") : -2;
            ::close(fd);
            fd = next;
        }
        QCOMPARE(fd, -2);
    }
    ::close(top);

    QStringList rows;
    {
        // Far fewer descriptors than chains side by side.
        DescriptorLimit limit(48);
        QVERIFY(limit.ok());
        ListExtractedFiles(scratch, "L", [&](const FoundFile &f) { rows << f.row; });
    }
    // Deleted before the checks, because a failing QCOMPARE returns at once and would leave the
    // tree behind.
    folderremoval::deleteFolder(scratch);  // deeper than any path

    QCOMPARE(rows.size(), chains * depth + 1);
    QStringList order;  // the chains as the first level gives them
    for (int level = 1; level <= depth; ++level) {
        QStringList chainsHere;
        for (int c = 0; c < chains; ++c) {
            // Each level's 40 rows are contiguous, so row (level - 1) * chains + c is chain c's
            // file at that level.
            const QString row = rows[(level - 1) * chains + c];
            const QString chain = row.section('/', 1, 1);
            QCOMPARE(row, "L/" + chain + QString("/d").repeated(level - 1) + "/f" + QString::number(level));
            chainsHere << chain;
        }
        if (level == 1)
            order = chainsHere;
        QCOMPARE(chainsHere, order);
    }
    // The last row is chain 0's file at its deepest level.
    QCOMPARE(rows.last(), "L/0" + QString("/d").repeated(deepest - 1) + "/f" + QString::number(deepest));
}

// Files the extraction reported get its size and time, found by their
// path's bytes; the one it did not report is asked; a reported path that is
// not there makes no row.
void TestTreeWalk::detailsReportedByTheExtractionAreTaken()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    QVERIFY(QDir().mkpath(scratch));
    const int top = ::open(QFile::encodeName(scratch).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(top >= 0);
    // A name whose bytes are not valid UTF-8, so lookups must go by bytes.
    const int sub = makeFolderAt(top, "s\xff");
    QVERIFY(sub >= 0);
    QVERIFY(writeFileAt(top, "a.txt", "12345"));
    QVERIFY(writeFileAt(sub, "b\xfe", "123"));
    QVERIFY(writeFileAt(sub, "asked.txt", "1234"));
    const struct timespec when[2] = {{1600000000, 0}, {1600000000, 0}};
    QVERIFY(::utimensat(sub, "asked.txt", when, 0) == 0);
    ::close(sub);
    ::close(top);

    WrittenFiles written;
    // Each report gives a path's bytes, then a size and a time.
    written.add("a.txt", 111, 1000);
    written.add("s\xff/b\xfe", 7, 3000);
    written.add("s\xff/b\xfe", 222, 2000);  // written again: the later report
    // A reported path that is not there makes no row.
    written.add("gone.txt", 9, 9);
    QMap<QString, FoundFile> found;
    ListExtractedFiles(scratch, "L", [&](const FoundFile &f) { found.insert(f.inner, f); }, nullptr, true,
                       &written);
    // a.txt, the renamed file and asked.txt: three rows, none for gone.txt.
    QCOMPARE(found.size(), 3);
    const FoundFile a = found.value("a.txt");
    QCOMPARE(a.size, 111);
    QCOMPARE(a.modified, 1000);
    // Rows are keyed by displayed inner path, while the match against the reports went by bytes;
    // the later report's 222 and 2000 win.
    const FoundFile b = found.value(QString::fromUtf8("s\uFFFD/b\uFFFD"));
    QCOMPARE(b.size, 222);
    QCOMPARE(b.modified, 2000);
    const FoundFile asked = found.value(QString::fromUtf8("s\uFFFD/asked.txt"));
    // Not reported, so its size and time are read from the file: 4 bytes and the fixed time.
    QCOMPARE(asked.size, 4);
    QCOMPARE(asked.modified, 1600000000);
}

QTEST_MAIN(TestTreeWalk)
#include "tst_treewalk.moc"
