// The library's callbacks with archives built here: the service count and
// stop, replace answers, passwords (ZipCrypto and AES), CRC checks, the
// disk reserve, and the written files' path, size and time.

#include "TestFiles.h"
#include "LibraryRun.h"
#include "ZipBuilder.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
using testfiles::readAll;
} // namespace

// Drives the unzip library through LibraryRun and checks what it reports through its callbacks:
// service calls per entry and stopping, replace prompts answered from a queue, password requests
// fed from a list, and outcome records for written files. Archives come from writeZip, from RawZip
// assembled byte by byte, or from an installed 7zz for AES entries, and the AES tests skip without
// it. Damaged data, a wrong CRC or a reserve no disk can meet must keep the affected file off
// disk. The last test compares each reported path, size and time with what stat reads from disk.
class TestUnzip32Callbacks : public QObject {
    Q_OBJECT

private slots:
    void serviceCountAndStop();
    void replaceAnswers_data();
    void replaceAnswers();
    void passwordRefusedSkipsEntry();
    void wrongPasswordAsksAgain();
    void sevenZipAe2Entry();
    void damagedAesEntryIsNotKept();
    void badCrcIsNotKept();
    void diskReserveSkipsEntry();
    void writtenFilesAsStatSeesThem_data();
    void writtenFilesAsStatSeesThem();
};

void TestUnzip32Callbacks::serviceCountAndStop()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"one.txt", "1"}, {"dir/two.txt", "2"}, {"three.txt", "3"}}));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_OK));
    // There is one service call per entry, in archive order, with folder names kept.
    QCOMPARE(run.serviceNames, (QStringList{"one.txt", "dir/two.txt", "three.txt"}));
    for (int i = 0; i < run.serviceNames.size(); ++i)
        QCOMPARE(run.serviceCounts[i], ulong(run.serviceNames[i].toUtf8().size() + 1));

    Sandbox box2;
    QVERIFY(writeZip(box2.zip(), {{"one.txt", "1"}, {"dir/two.txt", "2"}, {"three.txt", "3"}}));
    LibraryRun stop;
    stop.options.UseFolderNames = 1;
    // With stopAtService at 1 the run records two service calls, keeps only one.txt and returns
    // UZ_CTRLC, so the second call stops it before two.txt is written.
    stop.stopAtService = 1;
    QCOMPARE(stop.extract(box2.zip(), box2.target()), int(UZ_CTRLC));
    QCOMPARE(filesBelow(box2.target()), QStringList{"one.txt"});
    QCOMPARE(stop.serviceNames.size(), 2);
}

void TestUnzip32Callbacks::replaceAnswers_data()
{
    QTest::addColumn<int>("overwriteAll");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // With OverwriteAll set, no prompt is shown and both files are replaced.
    QTest::newRow("overwrite field") << 1 << QList<int>{} << 0 << QByteArray("new1") << QByteArray("new2");
    // With the answer queue empty each prompt gets 100, which keeps the old file, so both files
    // are asked about.
    QTest::newRow("default answer 100 keeps") << 0 << QList<int>{} << 2 << QByteArray("old1") << QByteArray("old2");
    QTest::newRow("yes then no") << 0 << QList<int>{102, 100} << 2 << QByteArray("new1") << QByteArray("old2");
    // 103 replaces this file and answers for the rest, so only one prompt is shown; 104 keeps all
    // in the same way.
    QTest::newRow("all") << 0 << QList<int>{103} << 1 << QByteArray("new1") << QByteArray("new2");
    QTest::newRow("none") << 0 << QList<int>{104} << 1 << QByteArray("old1") << QByteArray("old2");
    // Answers other than those above keep the file.
    QTest::newRow("unknown answer keeps") << 0 << QList<int>{7, 55} << 2 << QByteArray("old1") << QByteArray("old2");
}

void TestUnzip32Callbacks::replaceAnswers()
{
    QFETCH(int, overwriteAll);
    QFETCH(QList<int>, answers);
    QFETCH(int, asked);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    Sandbox box;
    // Both files exist beforehand, so each entry meets a name already on disk.
    QDir().mkpath(box.target());
    writeFile(box.target() + QStringLiteral("/1.txt"), "old1");
    writeFile(box.target() + QStringLiteral("/2.txt"), "old2");
    QVERIFY(writeZip(box.zip(), {{"1.txt", "new1"}, {"2.txt", "new2"}}));
    LibraryRun run;
    run.options.OverwriteAll = overwriteAll;
    for (int a : answers)
        run.replaceAnswers.enqueue(a);
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_OK));
    QCOMPARE(run.replaceAsked.size(), asked);
    if (asked > 0)
        QCOMPARE(run.replaceAsked.first(), box.target() + QStringLiteral("/1.txt"));
    QCOMPARE(readAll(box.target() + QStringLiteral("/1.txt")), first);
    QCOMPARE(readAll(box.target() + QStringLiteral("/2.txt")), second);
}

void TestUnzip32Callbacks::passwordRefusedSkipsEntry()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"secret.txt", "hidden words", true, true, "right"}}));
    LibraryRun run;  // no passwords queued: every request is refused
    // When the only entry fails on its refused password the run gives UZ_BADPWD, and the request
    // names that entry.
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_BADPWD));
    QCOMPARE(run.passwordEntries, QStringList{"secret.txt"});
    QVERIFY(filesBelow(box.target()).isEmpty());

    Sandbox mixed;
    QVERIFY(writeZip(mixed.zip(), {{"secret.txt", "hidden", true, true, "right"}, {"plain.txt", "open"}}));
    LibraryRun run2;
    // If another entry is still extracted, the refused password gives UZ_WARN instead.
    QCOMPARE(run2.extract(mixed.zip(), mixed.target()), int(UZ_WARN));
    QCOMPARE(filesBelow(mixed.target()), QStringList{"plain.txt"});
}

void TestUnzip32Callbacks::wrongPasswordAsksAgain()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"a.txt", "first secret", true, true, "right"},
                                 {"b.txt", "second secret", true, true, "right"}}));
    LibraryRun run;
    // Passwords are used in order, one per request.
    run.passwords << "wrong" << "also wrong" << "right";
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_OK));
    // Three tries for a.txt; b.txt opens with the password that worked.
    QCOMPARE(run.passwordEntries.size(), 3);
    QCOMPARE(readAll(box.target() + QStringLiteral("/a.txt")), QByteArray("first secret"));
    QCOMPARE(readAll(box.target() + QStringLiteral("/b.txt")), QByteArray("second secret"));
}

void TestUnzip32Callbacks::sevenZipAe2Entry()
{
    // The test is skipped when 7zz is not on the search path.
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (sevenZip.isEmpty())
        QSKIP("7zz is not installed");
    Sandbox box;
    const QString source = box.dir.filePath(QStringLiteral("plain.txt"));
    const QByteArray text = QByteArray("AE-2 keeps no CRC, the HMAC checks the data.\n").repeated(20);
    QVERIFY(writeFile(source, text));
    QProcess p;
    p.setWorkingDirectory(box.dir.path());
    // -mem=AES256 asks 7zz for AES encryption with password "secret", and -bso0 and -bsp0 silence
    // its output and progress.
    p.start(sevenZip, {"a", "-tzip", "-mem=AES256", "-psecret", "-bso0", "-bsp0", box.zip(), "plain.txt"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile::remove(source);
    LibraryRun run;
    run.passwords << "secret";
    const int rc = run.extract(box.zip(), box.target());
    // On failure the printed messages are shown.
    QVERIFY2(rc == UZ_OK, qPrintable(run.prints.join(" / ")));
    QCOMPARE(readAll(box.target() + QStringLiteral("/plain.txt")), text);
}

void TestUnzip32Callbacks::damagedAesEntryIsNotKept()
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (sevenZip.isEmpty())
        QSKIP("7zz is not installed");
    Sandbox box;
    const QByteArray text = QByteArray("0123456789abcdef").repeated(64);
    QVERIFY(writeFile(box.dir.filePath(QStringLiteral("plain.txt")), text));
    QProcess p;
    p.setWorkingDirectory(box.dir.path());
    // -mm=Copy stores the data without compression, so the flipped byte below alters the encrypted
    // bytes directly.
    p.start(sevenZip, {"a", "-tzip", "-mm=Copy", "-mem=AES256", "-psecret", "-bso0", "-bsp0", box.zip(), "plain.txt"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile::remove(box.dir.filePath(QStringLiteral("plain.txt")));
    QByteArray bytes = readAll(box.zip());
    // Flip one byte well inside the encrypted data (after header, name,
    // AES extra field, salt and verifier).
    bytes[200] = char(bytes[200] ^ 0x01);
    QVERIFY(writeFile(box.zip(), bytes));
    LibraryRun run;
    run.passwords << "secret";
    // The damage must be caught and no file left on disk.
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_ERR));
    QVERIFY(filesBelow(box.target()).isEmpty());
}

void TestUnzip32Callbacks::badCrcIsNotKept()
{
    RawZip raw;
    raw.addLocal("good.txt", "good data");
    // bad.txt's offset is the body length before its local record is added.
    const uint32_t badOffset = uint32_t(raw.body().size());
    raw.addLocal("bad.txt", "bad data");
    // The sizes 9 and 8 are the byte lengths of "good data" and "bad data".
    raw.addCentral("good.txt", 0, 9, crc32Of("good data"));
    // XOR with 1 flips the lowest bit, so the declared CRC cannot match the data.
    raw.addCentral("bad.txt", badOffset, 8, crc32Of("bad data") ^ 1);
    Sandbox box;
    QVERIFY(writeFile(box.zip(), raw.finish()));
    LibraryRun run;
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_ERR));
    // The good entry is still extracted, and the bad one is left off disk and named in a message.
    QCOMPARE(filesBelow(box.target()), QStringList{"good.txt"});
    QVERIFY(!run.prints.filter(QStringLiteral("bad.txt")).isEmpty());
}

void TestUnzip32Callbacks::diskReserveSkipsEntry()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"a.txt", "some bytes"}}));
    // 18446744073709551615 is the largest 64-bit unsigned value, so no disk can keep that much
    // free beyond the entry.
    qputenv("QF_UNZIP32_RESERVE_BYTES", "18446744073709551615");
    LibraryRun run;
    const int rc = run.extract(box.zip(), box.target());
    // The variable is cleared before the checks, because a failing QCOMPARE returns at once and
    // would leave it set for later tests.
    qunsetenv("QF_UNZIP32_RESERVE_BYTES");
    QCOMPARE(rc, int(UZ_DISK));
    QVERIFY(filesBelow(box.target()).isEmpty());
    QVERIFY(!run.prints.isEmpty());
}

void TestUnzip32Callbacks::writtenFilesAsStatSeesThem_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<int>("storeNothing");
    QTest::addColumn<int>("useFolderNames");
    QTest::addColumn<int>("spaces");
    QTest::addColumn<int>("crlf");
    QTest::addColumn<int>("testOnly");
    QTest::addColumn<int>("fileCount");

    RawZip twice;  // one name twice, the later replacing the earlier
    twice.addLocal("d/same.txt", "first, longer");
    // 13 is the length of "first, longer".
    twice.addCentral("d/same.txt", 0, 13, crc32Of("first, longer"));
    // addLocal returns the offset where the second record starts, and that offset goes into its
    // central record.
    const uint32_t offset = twice.addLocal("d/same.txt", "second");
    twice.addCentral("d/same.txt", offset, 6, crc32Of("second"));
    RawEntry shorter = storedEntry("short.bin", "holds five");
    shorter.size = 1000;  // declares more than it holds
    // The plain archive is built in a throwaway folder and read back as bytes; on failure it is
    // empty, which the test rejects.
    const QByteArray plain = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.zip");
        const bool made = writeZip(path, {{"top.txt", "top"},
                                          {"a b/c.txt", "line\nline\n"},
                                          {"a b/deeper/\xc3\xbc.txt", QByteArray(70000, 'x')},
                                          {"a b/empty.txt", "", false, false},
                                          {"a b/link", "target", true}});
        return made ? testfiles::readAll(path) : QByteArray();
    }();
    // The five files are top.txt, c.txt, the deeper .txt, empty.txt and link; names-only
    // extraction keeps all five because their last parts differ.
    QTest::newRow("nothing stored") << plain << 1 << 1 << 0 << 0 << 0 << 5;
    QTest::newRow("stored") << plain << 0 << 1 << 0 << 0 << 0 << 5;
    QTest::newRow("line ends converted") << plain << 0 << 1 << 0 << 1 << 0 << 5;
    QTest::newRow("blanks to underscores") << plain << 1 << 1 << 1 << 0 << 0 << 5;
    QTest::newRow("names only") << plain << 1 << 0 << 0 << 0 << 0 << 5;
    // TestOnly writes nothing, so no files and no reports are expected.
    QTest::newRow("tested, nothing written") << plain << 1 << 1 << 0 << 0 << 1 << 0;
    QTest::newRow("unsafe name cleaned")
        << rawZip({storedEntry("../../up.txt", "up"), storedEntry("/abs/x.txt", "xx")}) << 1 << 1 << 0 << 0 << 0 << 2;
    QTest::newRow("sizes disagree") << rawZip({shorter}) << 0 << 1 << 0 << 0 << 0 << 1;
    // Both entries share one path, so only one file results.
    QTest::newRow("replaced") << twice.finish() << 1 << 1 << 0 << 0 << 0 << 1;
}

// Every file an extraction writes is reported with the path it went to, and
// the size and time a stat of it reads; a path written twice by its last
// report.
void TestUnzip32Callbacks::writtenFilesAsStatSeesThem()
{
    QFETCH(QByteArray, zip);
    QVERIFY(!zip.isEmpty());
    Sandbox box;
    QVERIFY(writeFile(box.zip(), zip));
    LibraryRun run;
    QFETCH(int, storeNothing);
    QFETCH(int, useFolderNames);
    QFETCH(int, spaces);
    QFETCH(int, crlf);
    QFETCH(int, testOnly);
    run.options.StoreNothing = storeNothing;
    run.options.UseFolderNames = useFolderNames;
    run.options.SpaceToUnderscore = spaces;
    run.options.ConvertCRToCRLF = crlf;
    run.options.TestOnly = testOnly;
    run.options.OverwriteAll = 1;
    const int rc = run.extract(box.zip(), box.target());
    QVERIFY2(rc == UZ_OK || rc == UZ_WARN, qPrintable(run.prints.join('\n')));

    QHash<QString, UzOutcome> reported;
    for (const RecordedOutcome &o : run.outcomes) {
        // Outcomes without a file path have nothing to compare and are skipped.
        if (!o.value.filePath)
            continue;
        QVERIFY(o.value.kind == UZ_OUT_EXTRACTED || o.value.kind == UZ_OUT_UNSAFE_CLEANED
                || o.value.kind == UZ_OUT_SIZES_DISAGREE);
        QVERIFY(o.value.fileSize >= 0);
        // insert overwrites, so a path reported twice keeps its last record, which the replaced
        // row relies on.
        reported.insert(QString::fromUtf8(o.filePath), o.record());
    }
    // In TestOnly mode the disk is not read and no files are expected.
    const QStringList files = testOnly ? QStringList() : filesBelow(box.target());
    QFETCH(int, fileCount);
    QCOMPARE(files.size(), fileCount);
    // Equal counts, together with the contains check below, mean each file on disk is reported and
    // nothing else is.
    QCOMPARE(reported.size(), files.size());
    for (const QString &file : files) {
        QVERIFY2(reported.contains(file), qPrintable(file));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(box.target() + '/' + file).constData(), &st), 0);
        QCOMPARE(reported[file].fileSize, qint64(st.st_size));
        // Times are compared in whole seconds, as st_mtime gives them.
        QCOMPARE(reported[file].fileTime, qint64(st.st_mtime));
    }
}

QTEST_GUILESS_MAIN(TestUnzip32Callbacks)
#include "tst_unzip32callbacks.moc"
