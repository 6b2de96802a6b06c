// Damaged archives: one damaged entry, name or end record must never cost
// the rest of the archive, and the archive's account says what was left out.

#include "ArchiveAccount.h"
#include "LibraryRun.h"
#include "ZipBuilder.h"
#include "mUnzip_p.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <zip.h>

namespace {

QVector<RawEntry> plainEntries()
{
    return {storedEntry("a.txt", "alpha"), deflatedEntry("b/c.txt", QByteArray(3000, 'g'))};
}

QByteArray withDamage(const RawDamage &damage)
{
    return rawZip(plainEntries(), damage);
}

// The last part of a split archive: two entries on the first part (not in
// this file; one points at offset 0, where this part's own entry starts),
// one here.
QByteArray lastPartOfSplit()
{
    RawEntry p1 = storedEntry("p1.txt", "first part");
    p1.otherDisk = 0;
    p1.otherOffset = 0;
    RawEntry p2 = storedEntry("p2.txt", "first part too");
    p2.otherDisk = 0;
    p2.otherOffset = 57;
    RawDamage damage;
    damage.thisDisk = 1;
    return rawZip({p1, p2, storedEntry("p3.txt", "last part")}, damage);
}

// Stored and deflated, with and without data descriptors, cut inside the
// last entry, so no end record is left.
QByteArray cutShort(bool badCrc)
{
    RawEntry b = storedEntry("b.txt", "bravo bravo");
    b.descriptor = true;
    RawEntry d = deflatedEntry("d/d.txt", QByteArray(5000, 'd'));
    d.descriptor = true;
    RawEntry c = deflatedEntry("c.txt", QByteArray(4000, 'c'));
    if (badCrc)
        c.crc ^= 1;
    const QByteArray whole = rawZip({storedEntry("a.txt", "alpha"), b, c, d, storedEntry("e.txt", QByteArray(500, 'e'))});
    return whole.left(whole.indexOf("e.txt") + 200);
}

} // namespace

class TestSalvage : public QObject {
    Q_OBJECT

private slots:
    void damagedArchive_data();
    void damagedArchive();
    void namesAsLibzipSpellsThem();
    void storingNothingStoresNothing();
    void checkedAheadInEntryOrder();
};

void TestSalvage::damagedArchive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QStringList>("losses");  // substrings of the account's loss lines
    QTest::addColumn<QString>("note");

    const QStringList both{"a.txt", "b/c.txt"};
    RawDamage comment;
    comment.comment = "hi";
    comment.commentLengthClaimed = 3;
    QTest::newRow("comment 1 byte past the end") << withDamage(comment) << both << int(UZ_WARN) << QStringList()
                                                 << "end record damaged";
    comment.commentLengthClaimed = 300;
    QTest::newRow("comment 298 bytes past the end") << withDamage(comment) << both << int(UZ_WARN) << QStringList()
                                                    << "end record damaged";
    RawDamage entries;
    entries.entriesClaimedExtra = 5;
    QTest::newRow("end record claims more entries")
        << withDamage(entries) << both << int(UZ_ERR) << QStringList{"claims 7 entries, only 2 found"} << "";
    // Found by the fuzzer: a zip64 end record claiming 2^64 - 1 entries once
    // came out as a claim of -1, and the account called the archive complete.
    QFile claimsAll(QStringLiteral(QF_SOURCE_DIR "/tests/unzip/regressions/end-record-claims-2-64-entries.zip"));
    QVERIFY(claimsAll.open(QIODevice::ReadOnly));
    QTest::newRow("zip64 end record claims 2^64 - 1 entries")
        << claimsAll.readAll() << QStringList{"-"} << int(UZ_ERR)
        << QStringList{"claims 9223372036854775807 entries, only 1 found"} << "";
    RawDamage dirSize;
    dirSize.dirSizeClaimedExtra = 4000;
    QTest::newRow("end record claims a larger directory")
        << withDamage(dirSize) << both << int(UZ_WARN) << QStringList() << "end record damaged";

    RawDamage lost;
    lost.dirSizeClaimedExtra = 7;
    lost.dirOffsetClaimedExtra = 7;
    QTest::newRow("central directory not where the end record says")
        << withDamage(lost) << both << int(UZ_ERR) << QStringList{"central directory unreadable, 2 entries recovered"}
        << "";

    QTest::newRow("flagged name with a control character")
        << rawZip({storedEntry("good.txt", "g"), storedEntry("bad\x01\xc3\xa9.txt", "b")})
        << QStringList{QString::fromUtf8("bad\x01\xc3\xa9.txt"), "good.txt"} << int(UZ_OK) << QStringList() << "";

    QTest::newRow("last part of a split archive")
        << lastPartOfSplit() << QStringList{"p3.txt"} << int(UZ_ERR)
        << QStringList{"2 entries whose data is not in this file"} << "multi-part";

    QTest::newRow("download cut short")
        << cutShort(false) << QStringList{"a.txt", "b.txt", "c.txt", "d/d.txt"} << int(UZ_ERR)
        << QStringList{"truncated, 4 entries recovered"} << "";
    QTest::newRow("cut short, one recovered entry damaged")
        << cutShort(true) << QStringList{"a.txt", "b.txt", "d/d.txt"} << int(UZ_ERR)
        << QStringList{"truncated, 4 entries recovered", "1 entry failed its CRC or length check"} << "";
}

void TestSalvage::damagedArchive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, files);
    QFETCH(int, rc);
    QFETCH(QStringList, losses);
    QFETCH(QString, note);

    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_salvage_XXXXXX"));
    const QString zip = dir.filePath(QStringLiteral("in.zip"));
    QVERIFY(writeFile(zip, bytes));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    const int result = run.extract(zip, dir.filePath(QStringLiteral("t")));
    const QString said = run.prints.join(QStringLiteral(" / "));
    QCOMPARE(filesBelow(dir.filePath(QStringLiteral("t"))), files);
    QVERIFY2(result == rc, qPrintable(QString::number(result) + ": " + said));

    // Storing nothing: the same files at the same sizes, the same result.
    LibraryRun check;
    check.options = run.options;
    check.options.StoreNothing = 1;
    QCOMPARE(check.extract(zip, dir.filePath(QStringLiteral("s"))), result);
    QCOMPARE(filesBelow(dir.filePath(QStringLiteral("s"))), files);

    ArchiveAccount account(zip);
    for (const RecordedOutcome &o : run.outcomes)
        account.addOutcome(toUnzipOutcome(o.record()));
    account.setResult(result);
    const QString lossText = account.lossLines().join(QStringLiteral("; "));
    QCOMPARE(account.complete(), losses.isEmpty());
    for (const QString &loss : losses)
        QVERIFY2(lossText.contains(loss), qPrintable(lossText + " | " + said));
    QVERIFY2(account.noteLines().join(';').contains(note), qPrintable(account.summary()));
}

// Names without the UTF-8 flag, spelled as libzip spells them: ASCII,
// UTF-8, CP437 (every byte from 0x80 up), control bytes as CP437 pictures,
// and an Info-ZIP Unicode Path field.
void TestSalvage::namesAsLibzipSpellsThem()
{
    QByteArray high;
    for (int b = 0x80; b < 0x100; ++b)
        high.append(char(b));
    QVector<RawEntry> entries;
    for (const QByteArray &name : {QByteArray("plain.txt"), QByteArray("caf\xc3\xa9.txt"), high,
                                   QByteArray("ctl\x01\x1f\x7f.txt"), QByteArray("tab\there")}) {
        RawEntry e = storedEntry(name, "x");
        e.flags = 0;
        entries << e;
    }
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("names.zip"));
    QVERIFY(writeFile(zip, rawZip(entries)));

    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &error);
    QVERIFY(za);
    LibraryRun run;
    QCOMPARE(run.list(zip), int(UZ_OK));
    QCOMPARE(run.listed.size(), entries.size());
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(run.listed[i].path, QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS)));
    zip_discard(za);
}

// 64 MiB of zeros, checked to the last byte, leaves a file of that size
// that holds no data; a damaged copy leaves no file at all.
void TestSalvage::storingNothingStoresNothing()
{
    const QByteArray zeros(64 << 20, '\0');
    RawEntry bad = deflatedEntry("bad.bin", zeros);
    bad.crc ^= 1;
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_salvage_XXXXXX"));
    const QString zip = dir.filePath(QStringLiteral("zeros.zip"));
    QVERIFY(writeFile(zip, rawZip({deflatedEntry("zeros.bin", zeros), bad})));
    LibraryRun run;
    run.options.StoreNothing = 1;
    QCOMPARE(run.extract(zip, dir.filePath(QStringLiteral("t"))), int(UZ_ERR));
    QCOMPARE(filesBelow(dir.filePath(QStringLiteral("t"))), QStringList{"zeros.bin"});
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("t/zeros.bin"))).constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(zeros.size()));
    QVERIFY2(st.st_blocks <= 8, qPrintable(QString::number(st.st_blocks)));
}

// More entries than are checked ahead at once, damaged ones among them, a
// name given twice, a big one: storing nothing (entries checked on worker
// threads) says and leaves exactly what extraction says and leaves.
void TestSalvage::checkedAheadInEntryOrder()
{
    QVector<RawEntry> entries;
    for (int i = 0; i < 700; ++i) {
        // Every seventh is big and random, so it is checked on a worker.
        QByteArray data = QByteArray::number(i).repeated(3);
        if (i % 7 == 0) {
            QRandomGenerator random{quint32(i)};
            data.resize(70000);
            for (char &c : data)
                c = char(random.generate());
        }
        RawEntry e = i % 2 ? deflatedEntry("d" + QByteArray::number(i % 40) + "/f" + QByteArray::number(i), data)
                           : storedEntry("s" + QByteArray::number(i), data);
        if (i % 50 == 3)
            e.crc ^= 1;
        entries << e;
    }
    entries << storedEntry("s2", "again");
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_salvage_XXXXXX"));
    const QString zip = dir.filePath(QStringLiteral("many.zip"));
    QVERIFY(writeFile(zip, rawZip(entries)));
    QStringList said[2];
    QStringList files[2];
    int rc[2];
    int badData[2];
    for (int mode = 0; mode < 2; ++mode) {
        const QString target = dir.filePath(QStringLiteral("t%1").arg(mode));
        const ListingLikeRun run = extractAsListing(zip, target, mode == 1);
        rc[mode] = run.rc;
        said[mode] = run.said;
        badData[mode] = run.badData;
        files[mode] = filesBelow(target);
    }
    QCOMPARE(rc[1], rc[0]);
    QCOMPARE(rc[0], int(UZ_ERR));
    QCOMPARE(said[1], said[0]);
    QCOMPARE(files[1], files[0]);
    QCOMPARE(badData[0], 14);
    QCOMPARE(badData[1], 14);
}

QTEST_GUILESS_MAIN(TestSalvage)
#include "tst_salvage.moc"
