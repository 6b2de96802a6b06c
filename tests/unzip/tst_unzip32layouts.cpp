// Archives libzip 1.7.3 would misread on its own, read as Info-ZIP reads
// them: multi-disk claims, stored entries whose two sizes disagree.

#include "TestFiles.h"
#include "LibraryRun.h"
#include "ZipBuilder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testfiles::readAll;

// Writes `value` little-endian into `size` bytes at `at`, low byte first, in place; e.g. value 2
// with size 4 gives 02 00 00 00, and bits above 8*size are dropped.
void putLe(QByteArray &bytes, qsizetype at, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// True when any printed line contains `text` as a substring, so a caller can match one fragment of
// a longer message.
bool printed(const LibraryRun &run, const QString &text)
{
    for (const QString &line : run.prints) {
        if (line.contains(text))
            return true;
    }
    return false;
}

const QString kSizeOffBy4GibName = QStringLiteral("public/libarchive--size_off_by_4gib.zip");

} // namespace

class TestUnzip32Layouts : public QObject {
    Q_OBJECT

private slots:
    void storedSizesDifferGoodCrc();
    void storedSizesDifferBadCrcIsNotKept();
    void storedSizesDifferListsDeclaredSize();
    void zip64MultiDiskClaim();
};

void TestUnzip32Layouts::storedSizesDifferGoodCrc()
{
    QF_CORPUS_PATH(kSizeOffBy4Gib, kSizeOffBy4GibName);
    QTemporaryDir dir;
    LibraryRun run;
    // The entry declares 4294967301 bytes, 4 GiB plus 5, against 5 stored bytes; with the CRC
    // right, the five bytes are kept and the mismatch only warns.
    QCOMPARE(run.extract(kSizeOffBy4Gib, dir.filePath(QStringLiteral("out"))), int(UZ_WARN));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("out/hello.txt"))), QByteArray("hello"));
    QVERIFY(printed(run, QStringLiteral("ucsize 4294967301 <> csize 5 for STORED entry")));
}

void TestUnzip32Layouts::storedSizesDifferBadCrcIsNotKept()
{
    QF_CORPUS_PATH(kSizeOffBy4Gib, kSizeOffBy4GibName);
    QByteArray bytes = readAll(kSizeOffBy4Gib);
    // Searching from 40 passes the "hello" inside the local header's file name, so the match is
    // the stored data; changing its first byte keeps every size but breaks the CRC.
    const qsizetype data = bytes.indexOf("hello", 40);  // after the local header's name
    QVERIFY(data > 0);
    bytes[data] = 'j';
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("bad.zip"));
    QVERIFY(writeFile(zip, bytes));
    // Both extracting and testing must fail with UZ_ERR and print the CRC error, and both use the
    // same target, so the first pass must leave it empty for the second check to hold.
    for (const bool testOnly : {false, true}) {
        LibraryRun run;
        run.options.TestOnly = testOnly;
        const QString target = dir.filePath(QStringLiteral("out"));
        QCOMPARE(run.extract(zip, target), int(UZ_ERR));
        QVERIFY(filesBelow(target).isEmpty());
        QVERIFY(printed(run, QStringLiteral("CRC error")));
    }
}

void TestUnzip32Layouts::storedSizesDifferListsDeclaredSize()
{
    QF_CORPUS_PATH(kSizeOffBy4Gib, kSizeOffBy4GibName);
    LibraryRun run;
    QCOMPARE(run.list(kSizeOffBy4Gib), int(UZ_OK));
    QCOMPARE(run.listed.size(), 1);
    // Listing succeeds, with the 5 stored bytes as the packed size and the oversized declared size
    // shown as UZ_SIZE_SATURATED.
    QCOMPARE(run.listed[0].packed, 5u);
    QCOMPARE(run.listed[0].size, UZ_SIZE_SATURATED);
}

void TestUnzip32Layouts::zip64MultiDiskClaim()
{
    const QString zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zipTool.isEmpty())
        QSKIP("the zip command is not installed");
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("h.txt")), "hello\n"));
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    // -fz makes zip write the zip64 end record and locator whose offsets are found below.
    zip.start(zipTool, {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-fz"),
                        QStringLiteral("z.zip"), QStringLiteral("h.txt")});
    QVERIFY(zip.waitForFinished());
    QCOMPARE(zip.exitCode(), 0);
    QByteArray bytes = readAll(dir.filePath(QStringLiteral("z.zip")));
    // The end record, the zip64 locator and the zip64 end record, in that
    // order from the end, all claiming the directory is on the second disk.
    const qsizetype end = bytes.size() - 22;
    // With no archive comment and no extensible data, the end record is 22 bytes, the locator 20
    // and the zip64 end record 56, each right before the next.
    const qsizetype locator = end - 20;
    const qsizetype record = locator - 56;
    QVERIFY(bytes.mid(end, 4) == "PK\x05\x06" && bytes.mid(locator, 4) == "PK\x06\x07"
            && bytes.mid(record, 4) == "PK\x06\x06");
    // These are the end record's disk number and central-directory disk, the locator's
    // zip64-record disk and total disk count of 2, and the zip64 record's own and
    // central-directory disk numbers.
    putLe(bytes, end + 4, 1, 2);
    putLe(bytes, end + 6, 1, 2);
    putLe(bytes, locator + 4, 1, 4);
    putLe(bytes, locator + 16, 2, 4);
    putLe(bytes, record + 16, 1, 4);
    putLe(bytes, record + 20, 1, 4);
    const QString multi = dir.filePath(QStringLiteral("multi.zip"));
    QVERIFY(writeFile(multi, bytes));

    LibraryRun run;
    const QString target = dir.filePath(QStringLiteral("out"));
    // The claim is read past with a warning, not refused: the single entry still comes out whole.
    QCOMPARE(run.extract(multi, target), int(UZ_WARN));
    QCOMPARE(filesBelow(target), QStringList{QStringLiteral("h.txt")});
    QCOMPARE(readAll(dir.filePath(QStringLiteral("out/h.txt"))), QByteArray("hello\n"));
    QVERIFY(printed(run, QStringLiteral("claims to be last disk of a multi-part archive")));
}

QTEST_GUILESS_MAIN(TestUnzip32Layouts)
#include "tst_unzip32layouts.moc"
