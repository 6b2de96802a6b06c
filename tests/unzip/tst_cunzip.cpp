// The archive object: switches, the entry list and its indexed properties,
// Unzip's include list and result, events.

#include "TestFiles.h"
#include "EventLog.h"
#include "ErrorReport.h"
#include "ZipBuilder.h"
#include "cUnzip.h"
#include "cUnzip_p.h"
#include "mUnzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testfiles::filesBelow;

// Runs the call and returns the description of the RuntimeError it throws, or an empty string when
// it returns normally; any other exception passes through to the test.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const RuntimeError &e) {
        return e.description();
    }
    return QString();
}

} // namespace

// Every slot builds its archives in the one temporary folder held by m_dir, which lives as long as
// the test object, so each test uses its own archive name.
class TestCUnzip : public QObject {
    Q_OBJECT

private slots:
    void newObject();
    void switches_data();
    void switches();
    void directoryListsEntries();
    void directoryAppendsAndZipFileEmpties();
    void unselectedEntriesAreLeftOut();
    void allSelectedPassesEveryEntry();
    void packedSize_data();
    void packedSize();
    void indexErrors();
    void unzipResult_data();
    void unzipResult();
    void eventsDuringRun();
    void cancelStopsRun();
    void overwritePrompt();
    void getVersion();
    void joinEntryPath();

private:
    QTemporaryDir m_dir;
    // Returns the archive's full path, or an empty string when writeZip fails; only unzipResult
    // checks for that.
    QString makeZip(const QString &name, const QVector<BuiltEntry> &entries)
    {
        const QString path = m_dir.filePath(name);
        if (!writeZip(path, entries))
            return QString();
        return path;
    }
};

// A fresh object has no entries, every switch off, level 0 and no paths; Unzip with no archive set
// returns false.
void TestCUnzip::newObject()
{
    cUnzip a;
    QCOMPARE(a.FileCount(), 0);
    QVERIFY(!a.ExtractOnlyNewer() && !a.SpaceToUnderScore() && !a.PromptToOverwrite() && !a.TestZip()
            && !a.UseFolderNames() && !a.OverwriteExisting() && !a.ConvertCRToCRLF()
            && !a.CaseSensitiveFileNames());
    QCOMPARE(a.MessageLevel(), 0);
    QCOMPARE(a.ZipFile(), QString());
    QCOMPARE(a.UnzipFolder(), QString());
    QVERIFY(!a.Unzip());
    QVERIFY(CurrentArchive() != &a);  // the library was never called
}

// Row i picks entry i of the table in switches, so these names must stay in the same order as that
// table.
void TestCUnzip::switches_data()
{
    QTest::addColumn<int>("which");
    const char *names[] = {"ExtractOnlyNewer", "SpaceToUnderScore", "PromptToOverwrite", "TestZip",
                           "UseFolderNames",   "OverwriteExisting", "ConvertCRToCRLF",   "CaseSensitiveFileNames"};
    for (int i = 0; i < 8; ++i)
        QTest::newRow(names[i]) << i;
}

void TestCUnzip::switches()
{
    QFETCH(int, which);
    cUnzip a;
    DCL &o = cUnzipPrivate::of(a).optionRecord();
    // Pointers to the setter, getter and option field let one test body cover all eight switches.
    struct Switch {
        void (cUnzip::*set)(bool);
        bool (cUnzip::*get)() const;
        int32_t DCL::*field;
    };
    const Switch all[] = {
        {&cUnzip::setExtractOnlyNewer, &cUnzip::ExtractOnlyNewer, &DCL::ExtractOnlyNewer},
        {&cUnzip::setSpaceToUnderScore, &cUnzip::SpaceToUnderScore, &DCL::SpaceToUnderscore},
        {&cUnzip::setPromptToOverwrite, &cUnzip::PromptToOverwrite, &DCL::PromptToOverwrite},
        {&cUnzip::setTestZip, &cUnzip::TestZip, &DCL::TestOnly},
        {&cUnzip::setUseFolderNames, &cUnzip::UseFolderNames, &DCL::UseFolderNames},
        {&cUnzip::setOverwriteExisting, &cUnzip::OverwriteExisting, &DCL::OverwriteAll},
        {&cUnzip::setConvertCRToCRLF, &cUnzip::ConvertCRToCRLF, &DCL::ConvertCRToCRLF},
        {&cUnzip::setCaseSensitiveFileNames, &cUnzip::CaseSensitiveFileNames, &DCL::CaseSensitive},
    };
    const Switch &s = all[which];
    (a.*s.set)(true);
    QVERIFY((a.*s.get)());
    QCOMPARE(o.*s.field, 1);
    // Only this field changed.
    int set = 0;
    for (const Switch &other : all)
        set += o.*other.field;
    QCOMPARE(set, 1);
    o.*s.field = 5;  // any non-zero value reads as true
    QVERIFY((a.*s.get)());
    (a.*s.set)(false);
    QVERIFY(!(a.*s.get)());
    QCOMPARE(o.*s.field, 0);

    a.setMessageLevel(7);
    QCOMPARE(a.MessageLevel(), 7);
    QCOMPARE(o.MessageLevel, 7);
}

void TestCUnzip::directoryListsEntries()
{
    // The folder entry "docs/" is not listed, so index 1 is readme.txt and index 2 is top.bin;
    // indexes start at 1.
    const QString zip = makeZip("list.zip", {{"docs/", ""}, {"docs/readme.txt", QByteArray("r").repeated(1000)},
                                            {"top.bin", "12345", false, false}});
    cUnzip a;
    a.setZipFile(zip);
    // Directory returns 0 on success and leaves ListOnly set in the option record, so listing
    // extracts nothing.
    QCOMPARE(a.Directory(), 0);
    QCOMPARE(cUnzipPrivate::of(a).optionRecord().ListOnly, 1);
    QCOMPARE(a.FileCount(), 2);  // the folder entry has no file name
    QCOMPARE(a.Filename(1), QStringLiteral("readme.txt"));
    QCOMPARE(a.FileDirectory(1), QStringLiteral("docs"));
    QCOMPARE(a.FileSize(1), 1000);
    QCOMPARE(a.FileCompressionMethod(1), QStringLiteral("Deflated"));
    QCOMPARE(a.FileCRC(1), crc32Of(QByteArray("r").repeated(1000)));
    // A thousand repeated bytes deflate to well under their size, while the stored entry keeps
    // ratio 100 and a packed size equal to its 5 bytes.
    QVERIFY(a.FileCompressionRatio(1) < 100);
    QCOMPARE(a.Filename(2), QStringLiteral("top.bin"));
    QCOMPARE(a.FileDirectory(2), QString());
    QCOMPARE(a.FileCompressionRatio(2), 100);
    QCOMPARE(a.FilePackedSize(2), 5);
    QCOMPARE(a.FileCompressionMethod(2), QStringLiteral("Stored"));
    QVERIFY(a.FileDate(2).isValid());
    QVERIFY(!a.FileEncrypted(2));
    QVERIFY(filesBelow(m_dir.path()).contains(QStringLiteral("list.zip")));
}

void TestCUnzip::directoryAppendsAndZipFileEmpties()
{
    const QString zip = makeZip("twice.zip", {{"a", "1"}, {"b", "2"}});
    cUnzip a;
    a.setZipFile(zip);
    // Each Directory call appends the archive's entries again, so two calls give 4 for a 2-entry
    // archive.
    a.Directory();
    a.Directory();
    QCOMPARE(a.FileCount(), 4);
    a.setZipFile(zip);  // also the same text empties the list
    QCOMPARE(a.FileCount(), 0);
}

void TestCUnzip::unselectedEntriesAreLeftOut()
{
    const QString zip = makeZip("sel.zip", {{"docs/readme.txt", "r"}, {"docs/other.txt", "o"}, {"x.txt", "x"}});
    QTemporaryDir out;
    cUnzip a;
    EventLog log;
    a.setEvents(&log);
    a.setZipFile(zip);
    a.Directory();
    QCOMPARE(a.FileCount(), 3);
    // Entry 2 is docs/other.txt; after this, Unzip passes only the selected names to the library.
    a.setFileSelected(2, false);
    QVERIFY(!a.FileSelected(2));
    a.setUnzipFolder(out.path());
    a.setUseFolderNames(true);
    // The log object is reset in place, so the pointer given to setEvents stays valid while the
    // events from Directory are dropped.
    log = EventLog();
    QVERIFY(a.Unzip());
    QCOMPARE(cUnzipPrivate::of(a).optionRecord().ListOnly, 0);
    QCOMPARE(filesBelow(out.path()), (QStringList{"docs/readme.txt", "x.txt"}));
    QCOMPARE(log.cancels.size(), 2);  // only the two named entries were worked on
    QCOMPARE(a.FileCount(), 3);       // Unzip leaves the list alone
}

void TestCUnzip::allSelectedPassesEveryEntry()
{
    // With nothing deselected the library gets no names, so it also works on
    // entries the list does not hold (the folder entry).
    const QString zip = makeZip("all.zip", {{"d/", ""}, {"d/f.txt", "f"}});
    QTemporaryDir out;
    cUnzip a;
    EventLog log;
    a.setEvents(&log);
    a.setZipFile(zip);
    a.Directory();
    // The list holds one entry while the run below still reports the folder entry too.
    QCOMPARE(a.FileCount(), 1);
    log = EventLog();
    a.setUnzipFolder(out.path());
    a.setUseFolderNames(true);
    QVERIFY(a.Unzip());
    QCOMPARE(log.cancels, (QStringList{"d/", "d/f.txt"}));
}

// The packed size is size times factor divided by 100, cut toward zero: 999 × 45 = 44955 gives
// 449, and 1001 × -7 = -7007 gives -70; 21474836 × 100 = 2147483600 still fits in 32 bits.
void TestCUnzip::packedSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("packed");
    QTest::newRow("1000 x 45") << 1000 << 45 << 450;
    QTest::newRow("999 x 45") << 999 << 45 << 449;
    QTest::newRow("1001 x -7") << 1001 << -7 << -70;
    QTest::newRow("zero") << 0 << 0 << 0;
    QTest::newRow("largest") << 21474836 << 100 << 21474836;
}

void TestCUnzip::packedSize()
{
    QFETCH(int, size);
    QFETCH(int, factor);
    QFETCH(int, packed);
    cUnzip a;
    // The entry is added through the private side, so no archive is needed; the seventh argument
    // is the percentage used for the packed size.
    cUnzipPrivate::of(a).AddDirectoryEntry("f", "", QDateTime(), size, 0, false, factor, "Stored");
    QCOMPARE(a.FilePackedSize(1), packed);
}

void TestCUnzip::indexErrors()
{
    cUnzip a;
    cUnzipPrivate &inside = cUnzipPrivate::of(a);
    QCOMPARE(errorOf([&] { a.Filename(1); }), QStringLiteral("Subscript out of range"));
    // Before this, the list is empty, so index 1 is already out of range.
    inside.AddDirectoryEntry("one", "", QDateTime(), 10, 0, false, 50, "Stored");
    // Names that are empty or a single NUL character are not added, which leaves valid indexes 1
    // and 2.
    inside.AddDirectoryEntry(QString(QChar(0)), "", QDateTime(), 10, 0, false, 50, "Stored");  // skipped
    inside.AddDirectoryEntry("", "", QDateTime(), 10, 0, false, 50, "Stored");                 // skipped
    inside.AddDirectoryEntry("big", "", QDateTime(), INT32_MAX, 0, false, 60, "Stored");
    QCOMPARE(a.FileCount(), 2);
    QCOMPARE(errorOf([&] { a.Filename(0); }), QStringLiteral("Subscript out of range"));
    QCOMPARE(errorOf([&] { a.FileSize(3); }), QStringLiteral("Subscript out of range"));
    QCOMPARE(errorOf([&] { a.FileCRC(-1); }), QStringLiteral("Subscript out of range"));
    QCOMPARE(errorOf([&] { a.setFileSelected(3, false); }), QStringLiteral("Subscript out of range"));
    // The failed setFileSelected(3) changed no selection.
    QVERIFY(a.FileSelected(1) && a.FileSelected(2));
    // INT32_MAX × 60 does not fit in 32 bits, so the packed size reports Overflow, while 10 × 50 /
    // 100 gives 5.
    QCOMPARE(errorOf([&] { a.FilePackedSize(2); }), QStringLiteral("Overflow"));
    QCOMPARE(a.FilePackedSize(1), 5);
}

// Only codes 0 and 1 make Unzip return true; lastResult keeps the code itself.
void TestCUnzip::unzipResult_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("result");
    QTest::newRow("success 0") << "ok" << 0 << true;
    QTest::newRow("warnings 1") << "mixed" << 1 << true;
    QTest::newRow("bad CRC 2") << "badcrc" << 2 << false;
    QTest::newRow("not a zip 9") << "text" << 9 << false;
    QTest::newRow("refused password 82") << "locked" << 82 << false;
}

void TestCUnzip::unzipResult()
{
    QFETCH(QString, archive);
    QFETCH(int, code);
    QFETCH(bool, result);
    QString zip;
    if (archive == "ok")
        zip = makeZip("ok.zip", {{"a.txt", "a"}});
    else if (archive == "mixed")
        zip = makeZip("mixed.zip", {{"a.txt", "a"}, {"s.txt", "s", false, true, "pw"}});
    else if (archive == "locked")
        zip = makeZip("locked.zip", {{"s.txt", "s", false, true, "pw"}});
    else if (archive == "text") {
        zip = m_dir.filePath("text.zip");
        writeFile(zip, "not an archive");
    } else {
        // The central record's CRC differs from the data's by XOR with 0xFF, so the check fails
        // with code 2.
        RawZip raw;
        raw.addLocal("bad.txt", "data");
        raw.addCentral("bad.txt", 0, 4, crc32Of("data") ^ 0xFF);
        zip = m_dir.filePath("badcrc.zip");
        writeFile(zip, raw.finish());
    }
    QVERIFY(!zip.isEmpty());
    QTemporaryDir out;
    cUnzip a;
    a.setZipFile(zip);
    // The folder is given with a trailing slash.
    a.setUnzipFolder(out.path() + QStringLiteral("/"));
    a.setUseFolderNames(true);
    a.setOverwriteExisting(true);
    QCOMPARE(a.Unzip(), result);
    QCOMPARE(a.lastResult(), code);
}

void TestCUnzip::eventsDuringRun()
{
    const QString zip = makeZip("events.zip", {{"d/a.txt", "a"}, {"b.txt", "b"},
                                               {"s1.txt", "s", false, true, "pw"},
                                               {"s2.txt", "s", false, true, "pw"}});
    QTemporaryDir out;
    cUnzip a;
    EventLog log;
    a.setEvents(&log);
    a.setZipFile(zip);
    a.setUnzipFolder(out.path());
    a.setUseFolderNames(true);
    QVERIFY(a.Unzip());
    // The owner refused the password once; the run did not ask again.
    QCOMPARE(log.passwordRequests, 1);
    QVERIFY(log.passwordStartedEmpty);
    QCOMPARE(log.cancels, (QStringList{"d/a.txt", "b.txt", "s1.txt", "s2.txt"}));
    QVERIFY(log.cancelStartedFalse);
    // Every progress event carried a count of 1.
    QVERIFY(log.progressCounts.count(1) == log.progressCounts.size());
    QVERIFY(!log.progress.filter(QStringLiteral("d/a.txt")).isEmpty());
    QVERIFY(!log.progress.filter(QStringLiteral("s1.txt")).isEmpty());  // the skip is reported
    // Neither password entry was written, since the one request was refused; the paths are listed
    // sorted.
    QCOMPARE(filesBelow(out.path()), (QStringList{"b.txt", "d/a.txt"}));
}

void TestCUnzip::cancelStopsRun()
{
    const QString zip = makeZip("cancel.zip", {{"1.txt", "1"}, {"2.txt", "2"}, {"3.txt", "3"}});
    QTemporaryDir out;
    cUnzip a;
    EventLog log;
    // With cancelAt set to 1, the run stops after the first file: only 1.txt is written and
    // lastResult is 80.
    log.cancelAt = 1;
    a.setEvents(&log);
    a.setZipFile(zip);
    a.setUnzipFolder(out.path());
    QVERIFY(!a.Unzip());
    QCOMPARE(a.lastResult(), 80);
    QCOMPARE(filesBelow(out.path()), QStringList{"1.txt"});
}

void TestCUnzip::overwritePrompt()
{
    const QString zip = makeZip("over.zip", {{"a.txt", "new"}});
    QTemporaryDir out;
    // OverwriteExisting is off, so the existing a.txt triggers an overwrite prompt with the full
    // target path.
    writeFile(out.filePath("a.txt"), "old");
    cUnzip a;
    EventLog log;
    a.setEvents(&log);
    a.setZipFile(zip);
    a.setUnzipFolder(out.path());
    QVERIFY(a.Unzip());
    QCOMPARE(log.overwrites, QStringList{out.filePath("a.txt")});
    // The library offers 100 as the starting answer, and the log's default reply keeps the old
    // contents.
    QCOMPARE(log.overwriteStart, QList<int32_t>{100});
    QFile f(out.filePath("a.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));
    // The file is closed before the second run, which overwrites it, and opened again afterwards
    // to read the new bytes.
    f.close();
    // Answering 102 lets the second run replace the file.
    log.overwriteAnswer = 102;
    QVERIFY(a.Unzip());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
}

void TestCUnzip::getVersion()
{
    cUnzip a;
    int32_t major = -1, minor = -1, revision = -1;
    // The date starts at a fixed value so any write by GetVersion would show; the test expects it
    // unchanged.
    const QDateTime before(QDate(2001, 2, 3), QTime(4, 5));
    QDateTime date = before;
    QString extra = QStringLiteral("x");
    a.GetVersion(major, minor, revision, date, extra);
    QCOMPARE(major, 1);
    QCOMPARE(minor, 0);
    QCOMPARE(revision, 0);
    QCOMPARE(date, before);
    // A release has no beta text: the code 0 comes first, all 10 characters stay.
    QCOMPARE(extra.size(), 10);
    QCOMPARE(extra.at(0), QChar(0));
}

void TestCUnzip::joinEntryPath()
{
    // An empty folder or one holding only a NUL character gives the bare name; backslashes in
    // either part become slashes.
    QCOMPARE(JoinEntryPath("", "n.txt"), QStringLiteral("n.txt"));
    QCOMPARE(JoinEntryPath(QString(QChar(0)), "n.txt"), QStringLiteral("n.txt"));
    QCOMPARE(JoinEntryPath("a\\b", "n.txt"), QStringLiteral("a/b/n.txt"));
    QCOMPARE(JoinEntryPath("a/b", "n\\x"), QStringLiteral("a/b/n/x"));
}

// The generated main runs every private slot without a GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCUnzip)
#include "tst_cunzip.moc"
