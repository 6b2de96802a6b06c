// The library with archives built here: hostile names and layouts, links,
// selection lists, big sizes, line ends and the newer-only rule.

#include "TestFiles.h"
#include "LibraryRun.h"
#include "ZipBuilder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
using testfiles::readAll;
} // namespace

// Runs the unzip library through LibraryRun on archives made per test, either by writeZip or byte
// by byte with RawZip, each inside a fresh Sandbox. Each test then checks the return code, the
// files left under the target, the printed messages and the listed entries. Each slot sets options
// on its own LibraryRun before calling extract or list, then reads what that run recorded. Hostile
// names, links and overlapping records must leave nothing outside the target. Cut, fake and
// oversized archives must fail with specific codes, while selection lists, line-end conversion and
// the newer-only rule decide exactly which files appear and with which bytes.
class TestUnzip32 : public QObject {
    Q_OBJECT

private slots:
    void hostileNames_data();
    void hostileNames();
    void symlinkEntryThenFileThroughIt();
    void existingSymlinkInTargetIsNotFollowed();
    void overlappingEntriesAreRefused();
    void truncatedArchive();
    void textFileNamedZip();
    void listModeReportsEveryEntry();
    void zip64SizesSaturate();
    void withoutFolderNamesFoldersAreDropped();
    void includeAndExcludeLists();
    void noMatchingEntry();
    void versionRecord();
    void lineEndsAndNames();
    void extractOnlyNewer();
};

void TestUnzip32::hostileNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("written");  // where it lands inside the target, "" when skipped
    // Each row pairs a stored name with the relative path expected under the target: only the
    // dangerous leading parts are dropped, not the whole entry, so "a/../../../x" keeps "a" and
    // "x".
    QTest::newRow("dotdot") << QByteArray("../x") << "x";
    QTest::newRow("dotdot backslash") << QByteArray("..\\x") << "x";
    // Four dots are an ordinary name, not a parent reference, so only the doubled slash collapses.
    QTest::newRow("four dots") << QByteArray("....//x") << "..../x";
    QTest::newRow("deep dotdot") << QByteArray("a/../../../x") << "a/x";
    QTest::newRow("absolute") << QByteArray("/tmp/qf_abs_x") << "tmp/qf_abs_x";
    QTest::newRow("drive backslash") << QByteArray("C:\\x") << "x";
    QTest::newRow("drive slash") << QByteArray("C:/win/x") << "win/x";
    QTest::newRow("drive relative") << QByteArray("C:..\\x") << "x";
    // Once both ".." parts are dropped nothing is left, so this entry writes no file.
    QTest::newRow("only dotdot") << QByteArray("../..") << "";
    QTest::newRow("backslash folders") << QByteArray("aa\\bb\\x") << "aa/bb/x";
}

void TestUnzip32::hostileNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, written);
    Sandbox box;
    // The harmless second entry shows that the run goes on past the hostile one.
    QVERIFY(writeZip(box.zip(), {{name, "hostile"}, {"plain.txt", "plain"}}));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    const int rc = run.extract(box.zip(), box.target());
    // Whatever the name, the test expects box.outside() to report no path.
    QCOMPARE(box.outside(), QStringList());
    // The absolute row names this exact path, so its absence shows the leading slash was not
    // honoured.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/qf_abs_x")));
    QStringList expected{QStringLiteral("plain.txt")};
    if (!written.isEmpty())
        expected.append(written);
    expected.sort();
    QCOMPARE(filesBelow(box.target()), expected);
    if (!written.isEmpty())
        QCOMPARE(readAll(box.target() + QLatin1Char('/') + written), QByteArray("hostile"));
    // Dropping a dangerous part is a warning the caller sees.
    if (name.contains("..") && !name.startsWith("....") || name.startsWith('/') || name.contains(':')) {
        // The && binds tighter than ||, so "....//x" contains ".." but starts with "...." and
        // takes the UZ_OK branch, while "a/../../../x" and "C:/win/x" expect UZ_WARN.
        QCOMPARE(rc, int(UZ_WARN));
        // "skipp" matches both "skipped" and "skipping" in the printed messages.
        QVERIFY(!run.prints.filter(QStringLiteral("skipp")).isEmpty());
    } else {
        QCOMPARE(rc, int(UZ_OK));
    }
}

void TestUnzip32::symlinkEntryThenFileThroughIt()
{
    Sandbox box;
    // The outside folder exists, so a link that was followed on write would have a real place to
    // land.
    QDir().mkpath(box.dir.filePath(QStringLiteral("outside")));
    // The link entries carry their target text as data, and "ln" comes before an entry stored
    // beneath it.
    QVERIFY(writeZip(box.zip(), {{"ln", "../outside", true},
                                 {"ln/evil.txt", "through the link"},
                                 {"abs", "/etc", true}}));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    const int rc = run.extract(box.zip(), box.target());
    QCOMPARE(rc, int(UZ_WARN));  // the entry through the link is skipped
    QCOMPARE(box.outside(), QStringList());
    // No link appears anywhere in the sandbox: both link entries are written as regular files
    // holding their target text, as the reads below show.
    QVERIFY(linksBelow(box.dir.path()).isEmpty());
    // Because "ln" is a plain file, "ln/evil.txt" has no folder to go into, and it is the skipped
    // entry behind UZ_WARN.
    QCOMPARE(filesBelow(box.target()), (QStringList{"abs", "ln"}));
    QCOMPARE(readAll(box.target() + QStringLiteral("/ln")), QByteArray("../outside"));
    QCOMPARE(readAll(box.target() + QStringLiteral("/abs")), QByteArray("/etc"));
}

void TestUnzip32::existingSymlinkInTargetIsNotFollowed()
{
    Sandbox box;
    const QString outside = box.dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    writeFile(outside + QStringLiteral("/victim"), "keep me");
    // Links are planted in the target before extraction, one to a folder outside and one to a file
    // outside.
    QDir().mkpath(box.target());
    QVERIFY(QFile::link(outside, box.target() + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(outside + QStringLiteral("/victim"), box.target() + QStringLiteral("/filelink")));
    QVERIFY(writeZip(box.zip(), {{"dirlink/new.txt", "no"}, {"filelink", "replaced the link"}}));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    // The return code is left unchecked; only where the bytes went matters here.
    run.extract(box.zip(), box.target());
    // Nothing was written through the folder link: outside still holds only victim, with its
    // original bytes.
    QCOMPARE(filesBelow(outside), QStringList{"victim"});
    QCOMPARE(readAll(outside + QStringLiteral("/victim")), QByteArray("keep me"));
    // The link itself was replaced by a regular file, not written through.
    const QFileInfo replaced(box.target() + QStringLiteral("/filelink"));
    QVERIFY(!replaced.isSymLink());
    QCOMPARE(readAll(replaced.filePath()), QByteArray("replaced the link"));
}

void TestUnzip32::overlappingEntriesAreRefused()
{
    // Entry "a" stores, as its data, the whole local record of entry "b":
    // b's data lies inside a's (the overlapping-entry bomb layout).
    const QByteArray inner = "kernel of data";
    const QByteArray bRecord = RawZip::localHeader("b", inner) + inner;
    RawZip raw;
    raw.addLocal("a", bRecord);
    // The fixed 30-byte ZIP local header plus the one-byte name "a" put b's record right after a's
    // header, at offset 31.
    const uint32_t bOffset = 30 + 1;
    // a's central record declares all of bRecord as its data, so a's bytes cover b's header and
    // data.
    raw.addCentral("a", 0, uint32_t(bRecord.size()), crc32Of(bRecord));
    raw.addCentral("b", bOffset, uint32_t(inner.size()), crc32Of(inner));
    // and "c" shares a's local record outright
    raw.addCentral("c", 0, uint32_t(bRecord.size()), crc32Of(bRecord));
    Sandbox box;
    QVERIFY(writeFile(box.zip(), raw.finish()));
    LibraryRun run;
    const int rc = run.extract(box.zip(), box.target());
    QCOMPARE(rc, int(UZ_ERR));
    // Only "a" is written; b and c each overlap bytes that a already claimed, and each yields one
    // "zip bomb" message, two in all.
    QCOMPARE(filesBelow(box.target()), QStringList{"a"});
    QCOMPARE(run.prints.filter(QStringLiteral("zip bomb")).size(), 2);
}

void TestUnzip32::truncatedArchive()
{
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data += QByteArray::number(i * 7919);
    Sandbox box;
    // Both entries hold the same data, so they take equal space and the halfway cut lands past
    // one.txt's record, inside two.txt.
    QVERIFY(writeZip(box.zip(), {{"one.txt", data}, {"two.txt", data}}));
    const QByteArray whole = readAll(box.zip());
    // Cut short: the entries complete before the cut are recovered from
    // their local headers (CRC-checked); the one cut through is not.
    const struct {
        qsizetype keep;
        QStringList files;
    } cuts[] = {{whole.size() / 2, {"one.txt"}},
                {whole.size() - 10, {"one.txt", "two.txt"}},
                {40, {}},
                {0, {}}};
    for (const auto &cut : cuts) {
        QVERIFY(writeFile(box.zip(), whole.left(cut.keep)));
        // The target is cleared each round, so a file recovered earlier cannot satisfy a later
        // round.
        QDir(box.target()).removeRecursively();
        LibraryRun run;
        const int rc = run.extract(box.zip(), box.target());
        QCOMPARE(filesBelow(box.target()), cut.files);
        if (cut.files.isEmpty()) {
            // When nothing is recovered either code is accepted, and a failure prints the code.
            QVERIFY2(rc == UZ_NOZIP || rc == UZ_BADERR, qPrintable(QString::number(rc)));
        } else {
            QCOMPARE(rc, int(UZ_ERR));
            QCOMPARE(readAll(box.target() + "/one.txt"), data);
            // The recovery message carries the count, for example "2 entries recovered" for the
            // ten-byte cut.
            QVERIFY(run.prints.join('\n').contains(QString::number(cut.files.size()) + " entries recovered"));
        }
        QVERIFY(!run.prints.isEmpty());
        QCOMPARE(box.outside(), QStringList());
    }
}

void TestUnzip32::textFileNamedZip()
{
    Sandbox box;
    QVERIFY(writeFile(box.zip(), "just some text, not an archive\n"));
    LibraryRun run;
    // A text file under a .zip name and a path that does not exist both give UZ_NOZIP, and listing
    // the text file records nothing.
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_NOZIP));
    QCOMPARE(run.list(box.zip()), int(UZ_NOZIP));
    QVERIFY(run.listed.isEmpty());
    LibraryRun missing;
    QCOMPARE(missing.extract(box.dir.filePath(QStringLiteral("absent.zip")), box.target()), int(UZ_NOZIP));
}

void TestUnzip32::listModeReportsEveryEntry()
{
    const QByteArray text = QByteArray("readme line\n").repeated(100);
    Sandbox box;
    // The encrypted entry comes last, after a folder, a compressible text and an empty file.
    QVERIFY(writeZip(box.zip(), {{"docs/", ""}, {"docs/readme.txt", text}, {"empty.txt", ""},
                                 {"secret.txt", "hidden words", false, true, "pw"}}));
    LibraryRun run;
    QCOMPARE(run.list(box.zip()), int(UZ_OK));
    QCOMPARE(filesBelow(box.dir.path()), QStringList{"in.zip"});  // listing writes nothing
    QCOMPARE(run.listed.size(), 4);
    // Entries come back in archive order, so index 0 is the folder record, marked 'D'.
    const ListedEntry &dir = run.listed[0];
    QCOMPARE(dir.path, QStringLiteral("docs/"));
    QCOMPARE(dir.kind, 'D');
    const ListedEntry &readme = run.listed[1];
    QCOMPARE(readme.path, QStringLiteral("docs/readme.txt"));
    QCOMPARE(readme.size, uint32_t(text.size()));
    // A hundred identical lines compress well, so packed is above zero and below size.
    QVERIFY(readme.packed > 0 && readme.packed < readme.size);
    // The factor is packed times 100 divided by size in integer arithmetic, widened to 64 bits
    // first so the product cannot overflow.
    QCOMPARE(int(readme.factor), int(uint64_t(readme.packed) * 100 / readme.size));
    QCOMPARE(readme.method, QStringLiteral("Deflated"));
    QCOMPARE(readme.crc, crc32Of(text));
    QCOMPARE(readme.encrypted, ' ');
    // The entry time is when the archive was made here, so only a plausible range is checked.
    QVERIFY(readme.year >= 2020 && readme.month >= 1 && readme.month <= 12);
    const ListedEntry &empty = run.listed[2];
    QCOMPARE(empty.size, 0u);
    // A zero size gives a factor of 0 rather than a division by zero.
    QCOMPARE(int(empty.factor), 0);
    const ListedEntry &secret = run.listed[3];
    QCOMPARE(secret.encrypted, 'E');
    QCOMPARE(secret.method, QStringLiteral("Deflated"));
    QVERIFY(run.passwordEntries.isEmpty());  // listing never asks
    // NumMembers counts all four entries, the folder included.
    QCOMPARE(run.callbacks.NumMembers, uint64_t(4));
}

void TestUnzip32::zip64SizesSaturate()
{
    // A directory that declares a 5 GiB entry packed into 3 GiB.
    RawZip raw;
    raw.addLocal("big.bin", "x");
    // The local record holds a single byte, far less than either declared size.
    raw.addCentral64("big.bin", 0, 3ull << 30, 5ull << 30, 0, 8);
    Sandbox box;
    QVERIFY(writeFile(box.zip(), raw.finish()));
    LibraryRun run;
    QCOMPARE(run.list(box.zip()), int(UZ_OK));
    QCOMPARE(run.listed.size(), 1);
    // Both declared sizes exceed 32 bits, so both list fields hold UZ_SIZE_SATURATED.
    QCOMPARE(run.listed[0].size, uint32_t(UZ_SIZE_SATURATED));
    // The factor is 3 GiB times 100 over 5 GiB, which gives 60.
    QCOMPARE(run.listed[0].packed, uint32_t(UZ_SIZE_SATURATED));
    QCOMPARE(int(run.listed[0].factor), 60);  // from the true sizes
    QCOMPARE(run.callbacks.TotalSize, 5ull << 30);  // the totals are 64-bit
    // Extracting it never writes 5 GiB: too big for the reserve, or damaged.
    LibraryRun extract;
    const int rc = extract.extract(box.zip(), box.target());
    // Whichever check fails first ends the run, but no file may be left either way.
    QVERIFY2(rc == UZ_DISK || rc == UZ_ERR, qPrintable(QString::number(rc)));
    QVERIFY(filesBelow(box.target()).isEmpty());
}

void TestUnzip32::withoutFolderNamesFoldersAreDropped()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"a/b/deep.txt", "1"}, {"a/top.txt", "2"}, {"a/", ""}}));
    LibraryRun run;
    run.options.UseFolderNames = 0;
    // The target ends in a slash and its two lower levels do not exist yet; both files land flat
    // in it.
    QCOMPARE(run.extract(box.zip(), box.target() + QStringLiteral("/new/level/")), int(UZ_OK));
    QCOMPARE(filesBelow(box.target()), (QStringList{"new/level/deep.txt", "new/level/top.txt"}));
    // Neither the folder entry "a/" nor the a/ and a/b prefixes create folders under new/level.
    QCOMPARE(QDir(box.target() + QStringLiteral("/new/level")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList());
    // One "inflating" message is printed per file; the folder entry prints none.
    QCOMPARE(run.prints.filter(QStringLiteral("inflating")).size(), 2);
}

void TestUnzip32::includeAndExcludeLists()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"docs/readme.txt", "r"}, {"docs/Notes.TXT", "n"}, {"src/main.c", "m"},
                                 {"docs/skip.txt", "s"}}));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.includes = QStringList{"docs/*.txt", "src/main.c"};
    run.excludes = QStringList{"*skip*"};
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_OK));
    QCOMPARE(filesBelow(box.target()), (QStringList{"docs/Notes.TXT", "docs/readme.txt", "src/main.c"}));

    Sandbox box2;
    QVERIFY(writeZip(box2.zip(), {{"docs/readme.txt", "r"}, {"docs/Notes.TXT", "n"}}));
    LibraryRun sensitive;
    sensitive.options.UseFolderNames = 1;
    sensitive.options.CaseSensitive = 1;
    sensitive.includes = QStringList{"docs/*.txt"};
    QCOMPARE(sensitive.extract(box2.zip(), box2.target()), int(UZ_OK));
    // With CaseSensitive set, the upper-case extension no longer matches.
    QCOMPARE(filesBelow(box2.target()), QStringList{"docs/readme.txt"});

    // More names than any fixed table would hold.
    Sandbox box3;
    QVector<BuiltEntry> many;
    for (int i = 0; i < 1500; ++i)
        many.append({QByteArray("f") + QByteArray::number(i), "x", false, false});
    QVERIFY(writeZip(box3.zip(), many));
    LibraryRun lots;
    // Every even index is included, 750 names in all; exactly 750 files means "f2" did not also
    // select "f21".
    for (int i = 0; i < 1500; i += 2)
        lots.includes.append(QStringLiteral("f%1").arg(i));
    QCOMPARE(lots.extract(box3.zip(), box3.target()), int(UZ_OK));
    QCOMPARE(filesBelow(box3.target()).size(), 750);
}

void TestUnzip32::noMatchingEntry()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"a.txt", "a"}}));
    LibraryRun run;
    run.includes = QStringList{"nothing*"};
    // An include list that matches no entry gives UZ_FIND and writes nothing.
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_FIND));
    QVERIFY(filesBelow(box.target()).isEmpty());
}

void TestUnzip32::versionRecord()
{
    UzpVer2 version{};
    // structlen tells UzpVersion2 how many bytes the caller's record holds, and the 64 asserted
    // next makes any layout change fail here.
    version.structlen = sizeof(UzpVer2);
    QCOMPARE(int(sizeof(UzpVer2)), 64);
    UzpVersion2(&version);
    QCOMPARE(int(version.windll[0]), 1);
    QVERIFY(QByteArray(version.zlib_version).startsWith("1."));
    UzpVer2 tooShort{};
    // A length of 10 is too short, so the record keeps its zero-filled contents.
    tooShort.structlen = 10;
    UzpVersion2(&tooShort);
    QCOMPARE(int(tooShort.windll[0]), 0);  // left alone
}

void TestUnzip32::lineEndsAndNames()
{
    // A run of LFs longer than the buffer: every one becomes CR LF, none lost.
    const QByteArray lfs(300 * 1024, '\n');
    Sandbox box;
    // "b\r\n" already ends in CR LF and stays that way; only lone LFs gain a CR, and the blank in
    // the name becomes an underscore.
    QVERIFY(writeZip(box.zip(), {{"my notes.txt", "a\nb\r\nc\n"}, {"lfs.txt", lfs}}));
    LibraryRun run;
    run.options.ConvertCRToCRLF = 1;
    run.options.SpaceToUnderscore = 1;
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_OK));
    QCOMPARE(filesBelow(box.target()), (QStringList{"lfs.txt", "my_notes.txt"}));
    QCOMPARE(readAll(box.target() + QStringLiteral("/my_notes.txt")), QByteArray("a\r\nb\r\nc\r\n"));
    const QByteArray converted = readAll(box.target() + QStringLiteral("/lfs.txt"));
    // 307200 LFs become 307200 CR LF pairs, 614400 bytes, so the size shows no LF was dropped or
    // converted twice at a buffer edge.
    QCOMPARE(converted.size(), 2 * lfs.size());
    QCOMPARE(converted.count("\r\n"), lfs.size());
}

void TestUnzip32::extractOnlyNewer()
{
    Sandbox box;
    QVERIFY(writeZip(box.zip(), {{"a.txt", "from the archive"}}));
    QDir().mkpath(box.target());
    const QString existing = box.target() + QStringLiteral("/a.txt");
    writeFile(existing, "newer on disk");  // written now, after the entry's time
    LibraryRun run;
    run.options.ExtractOnlyNewer = 1;
    run.options.OverwriteAll = 1;
    // The first run keeps the file on disk, since it is newer than the entry.
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_OK));
    QCOMPARE(readAll(existing), QByteArray("newer on disk"));
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Backdating the file to 1990 makes the entry newer, so the second extraction with the same
    // run and options replaces it.
    QVERIFY(f.setFileTime(QDateTime(QDate(1990, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(run.extract(box.zip(), box.target()), int(UZ_OK));
    QCOMPARE(readAll(existing), QByteArray("from the archive"));
}

QTEST_GUILESS_MAIN(TestUnzip32)
#include "tst_unzip32.moc"
