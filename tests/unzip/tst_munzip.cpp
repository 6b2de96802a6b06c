// The driver: separator handling, the five callbacks' bounds, the password
// rules, and loading the library (also when it is missing).

#include "TestFiles.h"
#include "AppPaths.h"
#include "EventLog.h"
#include "ErrorReport.h"
#include "ZipBuilder.h"
#include "mUnzip.h"
#include "mUnzip_p.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestMUnzip : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void convertSeparators_data();
    void convertSeparators();
    void splitEntryPath_data();
    void splitEntryPath();
    void printBounds_data();
    void printBounds();
    void serviceBounds();
    void replaceResponse();
    void blankPasswordRefusedForTheRun();
    void passwordCutTo254Bytes();
    void messageBecomesEntry();
    void messageDates_data();
    void messageDates();
    void refusalResetOnNextRun();
    void missingLibrary();
    void missingEntryPoint();

private:
    cUnzip m_archive;
    EventLog m_log;
    // Makes m_archive the driver's current archive with a harmless run.
    void makeCurrent();
};

// cleanup runs after each test function. It restores the real program folder and drops the loaded
// library, so a test that pointed elsewhere cannot affect the next.
void TestMUnzip::cleanup()
{
    setProgramFolderForTesting(QString());
    resetUnzipLibraryForTesting();
}

void TestMUnzip::makeCurrent()
{
    // The log is replaced before and after the priming run, so events from Directory never count
    // in a test.
    m_log = EventLog();
    m_archive.setEvents(&m_log);
    m_archive.setZipFile(QStringLiteral("/nonexistent/none.zip"));
    // Directory on a nonexistent archive fails, but it still makes m_archive the current archive,
    // as the next check confirms.
    m_archive.Directory();
    QCOMPARE(CurrentArchive(), &m_archive);
    m_log = EventLog();
}

void TestMUnzip::convertSeparators_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("converted");
    QTest::addColumn<int>("result");
    // `result` is the 1-based position just after the last separator, or 1 if there is none. For
    // example, "a/b/c.txt" gives 5 (the 'c'), "a//b" gives 4, and "a/b/" gives 5, one past the
    // end.
    QTest::newRow("none") << "abc" << "abc" << 1;
    QTest::newRow("empty") << "" << "" << 1;
    QTest::newRow("leading") << "/x" << "\\x" << 2;
    QTest::newRow("two levels") << "a/b/c.txt" << "a\\b\\c.txt" << 5;
    QTest::newRow("trailing") << "a/b/" << "a\\b\\" << 5;
    QTest::newRow("doubled") << "a//b" << "a\\\\b" << 4;
}

void TestMUnzip::convertSeparators()
{
    QFETCH(QString, text);
    QFETCH(QString, converted);
    QFETCH(int, result);
    // The text is converted in place, and every separator is replaced, including doubled ones.
    QCOMPARE(ConvertSeparators(text, QStringLiteral("/"), QStringLiteral("\\")), result);
    QCOMPARE(text, converted);
}

void TestMUnzip::splitEntryPath_data()
{
    // Expected folders use the platform separator, while entry paths always use '/'.
    const QString s = QDir::separator();
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nested") << "a/b/c.txt" << "c.txt" << "a" + s + "b";
    QTest::newRow("top level") << "c.txt" << "c.txt" << "";
    QTest::newRow("folder entry") << "a/b/" << "" << "a" + s + "b";
    // The path ends at the first NUL, so "/zz" after it is dropped.
    QTest::newRow("cut at NUL") << QStringLiteral("x/y.txt") + QChar(0) + QStringLiteral("/zz") << "y.txt" << "x";
    QTest::newRow("leading separator") << "/root.txt" << "root.txt" << "";
}

void TestMUnzip::splitEntryPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QString f;
    // `path` is replaced by the bare name and the folder comes back in `f`; a trailing '/' leaves
    // an empty name.
    SplitEntryPath(path, f);
    QCOMPARE(path, name);
    QCOMPARE(f, folder);
}

void TestMUnzip::printBounds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("events");
    // The rows bracket the accepted range. Counts 0 and 1 raise no event, 2 through 31999 raise
    // one, and 32000 or more raise none.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("31999") << 31999 << 1;
    QTest::newRow("32000") << 32000 << 0;
    QTest::newRow("40000") << 40000 << 0;
}

void TestMUnzip::printBounds()
{
    QFETCH(int, count);
    QFETCH(int, events);
    makeCurrent();
    QByteArray text(40000, 'x');
    // The text starts with "a/b/", so separator conversion is visible in the event. The 40000-byte
    // buffer keeps every row's count inside it.
    text.replace(0, 4, "a/b/");
    OnLibraryPrint(text.constData(), ulong(count));
    QCOMPARE(m_log.progress.size(), events);
    if (events) {
        QCOMPARE(m_log.progressCounts.first(), 1);
        // No NUL appears in the text, so the event text is exactly count bytes.
        QCOMPARE(m_log.progress.first().size(), count);  // exactly count bytes, no cut
        const QString s = QDir::separator();
        // With count 2 only "a/" is passed, which becomes "a" plus the platform separator.
        QVERIFY(m_log.progress.first().startsWith(count == 2 ? "a" + s : "a" + s + "b" + s));
    }
}

void TestMUnzip::serviceBounds()
{
    makeCurrent();
    // Counts of 1 and 40000 are out of range, raise no cancel event and return 0.
    QCOMPARE(OnLibraryService("abc", 1), 0);
    QCOMPARE(OnLibraryService("abc", 40000), 0);
    QCOMPARE(m_log.cancels.size(), 0);
    // No further than count bytes, and no further than the NUL.
    QCOMPARE(OnLibraryService("abcdef", 4), 0);
    QCOMPARE(OnLibraryService("dir/x.txt", 10), 0);
    QCOMPARE(m_log.cancels,
             (QStringList{"abcd", QStringLiteral("dir") + QDir::separator() + QStringLiteral("x.txt")}));
    // The cancel flag the handler sees starts out false.
    QVERIFY(m_log.cancelStartedFalse);
    m_log.cancelAt = 2;
    // Once the log answers cancel, the callback returns 1 to stop the library.
    QCOMPARE(OnLibraryService("stop.txt", 9), 1);
}

void TestMUnzip::replaceResponse()
{
    makeCurrent();
    // Without an answer from the handler the callback returns 100. An answer set by the handler,
    // such as 102, is passed through, and each event starts at 100.
    QCOMPARE(OnLibraryReplace("/t/a.txt"), 100);
    m_log.overwriteAnswer = 102;
    QCOMPARE(OnLibraryReplace("/t/b.txt"), 102);
    QCOMPARE(m_log.overwriteStart, (QList<int32_t>{100, 100}));
    QCOMPARE(m_log.overwrites.size(), 2);
}

void TestMUnzip::blankPasswordRefusedForTheRun()
{
    makeCurrent();
    // A fresh current archive starts with no refusal.
    QVERIFY(!PasswordRefused());
    // A password of spaces only counts as blank: the callback returns 1 and marks passwords
    // refused for the rest of the run.
    m_log.passwords << QStringLiteral("    ");
    char buffer[64];
    QCOMPARE(OnLibraryPassword(buffer, sizeof buffer, "", ""), 1);
    QVERIFY(PasswordRefused());
    m_log.passwords << QStringLiteral("good");
    QCOMPARE(OnLibraryPassword(buffer, sizeof buffer, "", ""), 1);
    // The second call also returns 1, but the log records only one request, so the queued "good"
    // is never asked for.
    QCOMPARE(m_log.passwordRequests, 1);  // the second was refused without asking
    QVERIFY(m_log.passwordStartedEmpty);
}

void TestMUnzip::passwordCutTo254Bytes()
{
    makeCurrent();
    const QString longPassword = QStringLiteral("  ") + QString(300, QLatin1Char('p')) + QStringLiteral(" ");
    QByteArray buffer(400, '#');
    m_log.passwords << longPassword;
    // The result is at most 254 bytes plus a terminator, even with 400 bytes of room and a
    // 303-character input.
    QCOMPARE(OnLibraryPassword(buffer.data(), buffer.size(), "", ""), 0);
    // 254 bytes are written and the terminator sits at index 254, so index 255 must be untouched.
    QCOMPARE(qstrlen(buffer.constData()), 254u);
    QCOMPARE(buffer.at(255), '#');  // nothing written past the terminator

    QByteArray small(100, '#');
    m_log.passwords << longPassword;
    // With room for 20 bytes, 19 are written plus the terminator, and byte 20 stays '#'.
    QCOMPARE(OnLibraryPassword(small.data(), 20, "", ""), 0);
    QCOMPARE(qstrlen(small.constData()), 19u);
    QCOMPARE(small.at(20), '#');

    // A multi-byte character is never split at the cut.
    QByteArray tiny(10, '#');
    m_log.passwords << QStringLiteral("aé");
    // 'é' takes two bytes in UTF-8, so "aé" needs 4 bytes with the terminator; with room for 3,
    // only "a" fits rather than half a character.
    QCOMPARE(OnLibraryPassword(tiny.data(), 3, "", ""), 0);
    QCOMPARE(QByteArray(tiny.constData()), QByteArray("a"));
    // A cut password is still accepted and does not count as a refusal.
    QVERIFY(!PasswordRefused());
}

void TestMUnzip::messageBecomesEntry()
{
    makeCurrent();
    const int before = m_archive.FileCount();
    // The shown arguments map to size, ratio, month, day, year, hour and minute, then a folder
    // flag, the name, the method, the CRC and an encryption flag. The first argument is not
    // checked here.
    OnLibraryMessage(50, 1000, 5, 3, 4, 2021, 13, 45, ' ', "a/b/c.txt", "Deflated", 0xDEADBEEF, 'E');
    OnLibraryMessage(0, 7, -7, 3, 4, 2021, 13, 45, ' ', "top.txt", "Stored", 1, ' ');
    // A 'D' folder flag adds no entry, so the count grows by 2, not 3.
    OnLibraryMessage(0, 0, 0, 3, 4, 2021, 13, 45, 'D', "a/b/", "Stored", 0, ' ');  // folder: skipped
    QCOMPARE(m_archive.FileCount(), before + 2);
    // Indices are 1-based: the two new entries are before + 1 and before + 2.
    const int i = before + 1;
    QCOMPARE(m_archive.Filename(i), QStringLiteral("c.txt"));
    QCOMPARE(m_archive.FileDirectory(i), QStringLiteral("a") + QDir::separator() + QStringLiteral("b"));
    QCOMPARE(m_archive.FileSize(i), 1000);
    QCOMPARE(m_archive.FileCompressionRatio(i), 5);
    QCOMPARE(m_archive.FileCRC(i), 0xDEADBEEFu);
    QCOMPARE(m_archive.FileCompressionMethod(i), QStringLiteral("Deflated"));
    QVERIFY(m_archive.FileEncrypted(i));
    QCOMPARE(m_archive.FileDate(i), QDateTime(QDate(2021, 3, 4), QTime(13, 45)));
    // New entries start selected.
    QVERIFY(m_archive.FileSelected(i));
    QVERIFY(!m_archive.FileEncrypted(i + 1));
    // A negative ratio is kept as given.
    QCOMPARE(m_archive.FileCompressionRatio(i + 1), -7);
    QCOMPARE(m_archive.FileDirectory(i + 1), QString());
}

void TestMUnzip::messageDates_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("four digits") << 1999 << 12 << 31 << 23 << QDateTime(QDate(1999, 12, 31), QTime(23, 10));
    // Two-digit years 5 and 95 become 2005 and 1995.
    QTest::newRow("two digits 05") << 5 << 6 << 7 << 8 << QDateTime(QDate(2005, 6, 7), QTime(8, 10));
    QTest::newRow("two digits 95") << 95 << 6 << 7 << 8 << QDateTime(QDate(1995, 6, 7), QTime(8, 10));
    // Out-of-range fields roll over: month 13 of 2020 is January 2021. Hour 24 on 2020-02-28
    // becomes 00:00 on the 29th, since 2020 is a leap year.
    QTest::newRow("month 13") << 2020 << 13 << 1 << 0 << QDateTime(QDate(2021, 1, 1), QTime(0, 10));
    QTest::newRow("hour 24") << 2020 << 2 << 28 << 24 << QDateTime(QDate(2020, 2, 29), QTime(0, 10));
}

void TestMUnzip::messageDates()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(QDateTime, expected);
    makeCurrent();
    OnLibraryMessage(1, 1, 100, uint16_t(month), uint16_t(day), uint16_t(year), uint16_t(hour), 10, ' ',
                     "d.txt", "Stored", 0, ' ');
    // FileCount is the index of the entry just added.
    QCOMPARE(m_archive.FileDate(m_archive.FileCount()), expected);
}

void TestMUnzip::refusalResetOnNextRun()
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    // Both entries are encrypted with the same password; no password is queued, so the first
    // request gets none.
    QVERIFY(writeZip(zip, {{"a.txt", "first", false, true, "pw"}, {"b.txt", "second", false, true, "pw"}}));
    EventLog log;
    cUnzip archive;
    archive.setEvents(&log);
    archive.setZipFile(zip);
    archive.setUnzipFolder(dir.filePath(QStringLiteral("out1")));
    QVERIFY(!archive.Unzip());  // both refused: result 82
    QCOMPARE(archive.lastResult(), 82);
    QCOMPARE(log.passwordRequests, 1);  // asked once, then refused for the run
    // The refusal outlives the run until the next one starts.
    QVERIFY(PasswordRefused());

    log.passwords << QStringLiteral("pw");
    archive.setUnzipFolder(dir.filePath(QStringLiteral("out2")));
    QVERIFY(archive.Unzip());
    // The next Unzip clears the refusal, so the password is asked for again and both entries
    // extract.
    QCOMPARE(log.passwordRequests, 2);  // asked again on the new run
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out2/a.txt"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out2/b.txt"))));
}

void TestMUnzip::missingLibrary()
{
    QTemporaryDir empty;
    // Pointing the program folder at an empty directory and dropping the loaded library makes the
    // next load fail.
    setProgramFolderForTesting(empty.path());
    resetUnzipLibraryForTesting();
    QVERIFY(!QFile::exists(unzipLibraryPath()));
    cUnzip archive;
    EventLog log;
    archive.setEvents(&log);
    DCL options{};
    // The run returns -1, but the archive still becomes current.
    QCOMPARE(RunUnzipLibrary(&archive, options, 0, {}, 0, {}), -1);
    QCOMPARE(CurrentArchive(), &archive);
    QF_CORPUS_PATH(small, QStringLiteral("public/dotnet--small.zip"));
    archive.setZipFile(small);
    archive.setUnzipFolder(empty.filePath(QStringLiteral("out")));
    QVERIFY(!archive.Unzip());
    QCOMPARE(archive.lastResult(), -1);
    QCOMPARE(archive.Directory(), 0);
    QCOMPARE(archive.FileCount(), 0);
    int32_t major = -5, minor = -5, revision = -5;
    QDateTime date;
    QString extra;
    // GetVersion throws and leaves its outputs untouched, so major stays -5.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, archive.GetVersion(major, minor, revision, date, extra));
    QCOMPARE(major, -5);
    // Back to the real folder: the library loads and works again.
    setProgramFolderForTesting(QString());
    resetUnzipLibraryForTesting();
    // After the reset, the same archive object loads the library and extracts again.
    QVERIFY(archive.Unzip());
    QCOMPARE(archive.lastResult(), 0);
}

void TestMUnzip::missingEntryPoint()
{
    QTemporaryDir folder;
    // The copy has the expected file name, so loading finds the file and fails only on the missing
    // entry point.
    QVERIFY(QFile::copy(QStringLiteral(QF_NOENTRY_LIBRARY), folder.filePath(QFileInfo(unzipLibraryPath()).fileName())));
    setProgramFolderForTesting(folder.path());
    resetUnzipLibraryForTesting();
    QVERIFY(QFile::exists(unzipLibraryPath()));
    cUnzip archive;
    QF_CORPUS_PATH(small, QStringLiteral("public/dotnet--small.zip"));
    archive.setZipFile(small);
    archive.setUnzipFolder(folder.filePath(QStringLiteral("out")));
    QVERIFY(!archive.Unzip());
    QCOMPARE(archive.lastResult(), -1);
    // The run fails before extraction, so the output folder is never created.
    QVERIFY(!QDir(folder.filePath(QStringLiteral("out"))).exists());
    int32_t major = 0, minor = 0, revision = 0;
    QDateTime date;
    QString extra;
    QVERIFY_THROWS_EXCEPTION(RuntimeError, archive.GetVersion(major, minor, revision, date, extra));
}

QTEST_GUILESS_MAIN(TestMUnzip)
#include "tst_munzip.moc"
