// Deflated entries: the inflater against zlib with every way of cutting the
// input and output, its CRC-32 against zlib's, and damaged streams refused by
// the library whichever inflater it was built with.

#include "Inflater.h"
#include "ZipFormat.h"
#include "LibraryRun.h"
#include "ZipBuilder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

namespace {

// Text-like data that compresses with long matches and many blocks.
QByteArray sampleData(int size, quint32 seed)
{
    // Seeding from the row's value makes the data the same on every run; eight words picked by
    // index give the deflater repeated strings to match against.
    QRandomGenerator rng(seed);
    static const char *words[] = {"alder ", "birch ", "cedar\n", "dogwood ", "elm, ", "fir. ", "\t", "0123456789"};
    QByteArray out;
    // Whole words are appended, so the loop can overshoot `size` by up to one word.
    while (out.size() < size)
        out += words[rng.bounded(8)];
    // Trims the last word's overshoot so the length is exactly `size`; a size of 0 gives an empty
    // array.
    out.truncate(size);
    return out;
}

QByteArray randomData(int size, quint32 seed)
{
    // Uniform bytes from 0 to 255 leave the deflater few repeats, so it emits data that compresses
    // poorly rather than long matches.
    QRandomGenerator rng(seed);
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(rng.bounded(256));
    return out;
}

// `data` keeps whatever came out, even when the stream fails. `ended` means the inflater reported
// End, and `failed` means reset or inflate failed. If both are false, the input ran out before the
// stream finished.
struct InflateResult {
    QByteArray data;
    bool ended = false;
    bool failed = false;
};

// Feeds `in` to a fresh stream `inChunk` bytes at a time into `outChunk`
// sized calls, as the library does; no progress with no input left = stop.
InflateResult inflateAll(Inflater &inflater, const QByteArray &in, int inChunk, int outChunk)
{
    InflateResult r;
    // Resetting first lets one Inflater be driven through several streams;
    // streamReusedAfterAFailure depends on this clearing the state left by an Error.
    if (!inflater.reset()) {
        r.failed = true;
        return r;
    }
    QByteArray buffer(outChunk, '\0');
    int next = 0;
    for (;;) {
        // The inflater is refilled only once it has used up the previous piece, so no unread bytes
        // are replaced. For example, 100 bytes with inChunk 40 are given as 40, then 40, then 20.
        if (inflater.inputLeft() == 0 && next < in.size()) {
            const int n = qMin(inChunk, in.size() - next);
            inflater.setInput(in.constData() + next, size_t(n));
            next += n;
        }
        // This is recorded to spot a call that neither consumed input nor produced output.
        const size_t before = inflater.inputLeft();
        size_t produced = 0;
        const Inflater::Status status = inflater.inflate(buffer.data(), size_t(outChunk), produced);
        // Output is appended before the status is checked, so bytes from the call that returns End
        // or Error are kept.
        r.data.append(buffer.constData(), int(produced));
        if (status == Inflater::Status::Error) {
            r.failed = true;
            return r;
        }
        if (status == Inflater::Status::End) {
            r.ended = true;
            return r;
        }
        // The stream has stalled when there is no output, no input was consumed and nothing is
        // left to give. Returning here with both flags false stops a truncated stream from looping
        // for ever; the damaged-stream rows count that as refused.
        if (produced == 0 && inflater.inputLeft() == before && next == in.size())
            return r;  // cut short
    }
}

// Writes the value little-endian, which is the byte order of zip header fields.
void put16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put32(QByteArray &b, uint32_t v)
{
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}

// One deflated entry with the sizes and CRC the caller declares.
QByteArray deflatedZip(const QByteArray &name, const QByteArray &compressed, uint32_t size, uint32_t crc)
{
    // These fields run from version-needed to extra-field length and are written in that order.
    // The local header and the central directory entry share them, so both copies always agree on
    // CRC and sizes.
    auto fixed = [&](QByteArray &b) {
        put16(b, 20);
        put16(b, 0);
        put16(b, 8);  // deflate
        put16(b, 0);
        put16(b, 0x21);
        put32(b, crc);
        put32(b, uint32_t(compressed.size()));
        put32(b, size);
        put16(b, uint16_t(name.size()));
        put16(b, 0);
    };
    QByteArray zip;
    // This is the local file header signature; the name and the compressed bytes follow it
    // directly.
    put32(zip, 0x04034b50);
    fixed(zip);
    zip += name;
    zip += compressed;
    // The central directory starts right after the only entry, and the end record needs this
    // offset.
    const uint32_t dirStart = uint32_t(zip.size());
    put32(zip, 0x02014b50);
    // Version-made-by comes before the shared fields. After them come the comment length, disk
    // number and internal attributes, then the external attributes and a local header offset of 0,
    // since the only entry starts the file.
    put16(zip, 0x031E);
    fixed(zip);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0);
    // The Unix mode sits in the high 16 bits of the external attributes; octal 0100644 is a
    // regular file with mode 644.
    put32(zip, 0100644u << 16);
    put32(zip, 0);
    zip += name;
    const uint32_t dirSize = uint32_t(zip.size()) - dirStart;
    // The end-of-central-directory record holds disk numbers 0, one entry on this disk and in all,
    // the directory's size and offset, and no comment.
    put32(zip, 0x06054b50);
    put32(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, dirSize);
    put32(zip, dirStart);
    put16(zip, 0);
    return zip;
}

} // namespace

class TestUnzip32Inflate : public QObject {
    Q_OBJECT

private slots:
    void crcAgreesWithZlib_data();
    void crcAgreesWithZlib();
    void inflatesLikeZlib_data();
    void inflatesLikeZlib();
    void damagedStreamIsRefused_data();
    void damagedStreamIsRefused();
    void streamReusedAfterAFailure();
    void damagedEntryIsNotKept_data();
    void damagedEntryIsNotKept();
    void goodEntriesAreKept();
};

void TestUnzip32Inflate::crcAgreesWithZlib_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("split");
    // `split` is where the data is cut for the chained check. For example, 1001 bytes cut at 7
    // give pieces of 7 and 994 bytes; the empty row cuts 0 into two empty pieces.
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte") << 1 << 0;
    QTest::newRow("odd length, chained at 7") << 1001 << 7;
    QTest::newRow("256 KiB block, chained at half") << 256 * 1024 << 128 * 1024;
    QTest::newRow("unaligned tail") << 256 * 1024 + 13 << 65537;
}

void TestUnzip32Inflate::crcAgreesWithZlib()
{
    QFETCH(int, size);
    QFETCH(int, split);
    // The seed depends on size, so each row gets different bytes.
    const QByteArray data = randomData(size, uint32_t(size) * 31 + 7);
    // zlib's crc32_z started from 0 is the reference value.
    const uLong expected = crc32_z(0, reinterpret_cast<const Bytef *>(data.constData()), size_t(data.size()));
    QCOMPARE(zipCrc32(0, data.constData(), size_t(data.size())), uint32_t(expected));
    // Chained over two pieces, as the library does block after block.
    const uint32_t first = zipCrc32(0, data.constData(), size_t(split));
    QCOMPARE(zipCrc32(first, data.constData() + split, size_t(size - split)), uint32_t(expected));
    // crc32Of over the whole array must agree as well.
    QCOMPARE(crc32Of(data), uint32_t(expected));
}

void TestUnzip32Inflate::inflatesLikeZlib_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("strategy");
    QTest::addColumn<int>("inChunk");
    QTest::addColumn<int>("outChunk");
    // 700 KiB of text spans many deflate blocks.
    const QByteArray text = sampleData(700 * 1024, 1);
    const QByteArray noise = randomData(200 * 1024, 2);
    // The chunk columns force the inflater to pause at different points. An inChunk of 1 makes it
    // resume after every input byte, and an outChunk of 1 makes it stop with output still pending
    // after every byte.
    QTest::newRow("empty") << QByteArray() << 6 << int(Z_DEFAULT_STRATEGY) << 64 << 64;
    QTest::newRow("text, library chunks") << text << 6 << int(Z_DEFAULT_STRATEGY) << 65536 << 262144;
    QTest::newRow("text, byte by byte in") << text.left(40000) << 9 << int(Z_DEFAULT_STRATEGY) << 1 << 4096;
    QTest::newRow("text, byte by byte out") << text.left(40000) << 9 << int(Z_DEFAULT_STRATEGY) << 4096 << 1;
    QTest::newRow("text, fixed codes") << text << 6 << int(Z_FIXED) << 777 << 1000;
    // Level 0 makes zlib emit stored blocks instead of Huffman-coded ones.
    QTest::newRow("text, stored blocks") << text << 0 << int(Z_DEFAULT_STRATEGY) << 3000 << 70000;
    QTest::newRow("noise") << noise << 6 << int(Z_DEFAULT_STRATEGY) << 65536 << 262144;
    // Z_RLE on one repeated byte gives matches at distance 1 that copy bytes written within the
    // same match.
    QTest::newRow("runs of one byte") << QByteArray(300000, 'x') << 9 << int(Z_RLE) << 5 << 33;
}

void TestUnzip32Inflate::inflatesLikeZlib()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QFETCH(int, strategy);
    QFETCH(int, inChunk);
    QFETCH(int, outChunk);
    // The stream is raw deflate with no zlib header, the form a zip entry holds.
    const QByteArray compressed = rawDeflate(data, level, strategy);
    // Even empty input deflates to a final empty block, so an empty result means rawDeflate
    // failed.
    QVERIFY(!compressed.isEmpty());
    Inflater inflater;
    const InflateResult r = inflateAll(inflater, compressed, inChunk, outChunk);
    QVERIFY(!r.failed);
    QVERIFY(r.ended);
    QCOMPARE(r.data.size(), data.size());
    QVERIFY(r.data == data);
}

void TestUnzip32Inflate::damagedStreamIsRefused_data()
{
    QTest::addColumn<QByteArray>("compressed");
    const QByteArray good = rawDeflate(sampleData(100000, 3));
    QByteArray reserved = good;
    reserved[0] = char(0x07);  // final block of type 3, which does not exist
    QTest::newRow("reserved block type") << reserved;
    QByteArray storedLength;
    storedLength.append(char(0x01));  // final stored block
    storedLength.append("\x05\x00\x00\x00", 4);  // LEN 5, NLEN not its complement
    storedLength.append("hello");
    QTest::newRow("stored length check") << storedLength;
    // Compressed against a preset dictionary, which zip never has: its
    // matches reach back before the first byte.
    const QByteArray farBack = rawDeflate(sampleData(5000, 6), Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY,
                                          sampleData(5000, 6));
    QTest::newRow("distance before the start") << farBack;
    // A truncated stream never yields End. inflateAll then returns through its stall check with
    // both flags false, which the test counts as refused.
    QTest::newRow("cut in half") << good.left(good.size() / 2);
    QTest::newRow("last byte missing") << good.left(good.size() - 1);
}

void TestUnzip32Inflate::damagedStreamIsRefused()
{
    QFETCH(QByteArray, compressed);
    Inflater inflater;
    // One Inflater is used for three chunk sizes, relying on inflateAll's reset. Each size brings
    // the damage to the inflater at a different point within a call.
    for (const int inChunk : {1, 100, 65536}) {
        const InflateResult r = inflateAll(inflater, compressed, inChunk, 4096);
        // A stream counts as refused when it did not end or it failed. Only a clean End without an
        // Error fails the check.
        QVERIFY2(!r.ended || r.failed, qPrintable(QStringLiteral("in chunks of %1").arg(inChunk)));
    }
}

void TestUnzip32Inflate::streamReusedAfterAFailure()
{
    const QByteArray data = sampleData(50000, 4);
    const QByteArray good = rawDeflate(data);
    QByteArray bad = good;
    // This sets BTYPE 3 on the first block header, so the first pass ends in Error.
    bad[0] = char(0x07);
    Inflater inflater;
    QVERIFY(inflateAll(inflater, bad, 1000, 1000).failed);
    // After the failure, the same object must inflate a good stream exactly.
    const InflateResult r = inflateAll(inflater, good, 1000, 1000);
    QVERIFY(r.ended && !r.failed);
    QVERIFY(r.data == data);
}

void TestUnzip32Inflate::damagedEntryIsNotKept_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("why");
    const QByteArray data = sampleData(600 * 1024, 5);
    const QByteArray good = rawDeflate(data);
    const uint32_t size = uint32_t(data.size());
    // Every row declares the original size and CRC, so damage that still inflates to the right
    // length is caught by the CRC.
    const uint32_t crc = crc32Of(data);

    // Flipped bytes: either the stream breaks or the CRC catches it.
    const int n = int(good.size());
    // The positions reach the first block header at the start, the middle of the stream and near
    // its end. `why` is left empty because a flipped byte may fail either by a broken stream or by
    // the CRC, so only "not kept" is required.
    for (const int at : {0, 1, 2, n / 3, n / 2, n - 2}) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x5A);
        QTest::newRow(qPrintable(QStringLiteral("byte %1 flipped").arg(at)))
            << deflatedZip("e.txt", flipped, size, crc) << QString();
    }
    // Only the top bit of the declared CRC differs.
    QTest::newRow("wrong CRC") << deflatedZip("e.txt", good, size, crc ^ 0x80000000u) << QStringLiteral("CRC");
    QTest::newRow("input truncated") << deflatedZip("e.txt", good.left(good.size() - 10), size, crc)
                                     << QStringLiteral("Compressed data invalid");
    // Declaring one byte less than the data makes the inflater produce more than allowed.
    QTest::newRow("inflates past the declared size")
        << deflatedZip("e.txt", good, size - 1, crc) << QStringLiteral("more data than the declared size");
    QTest::newRow("ends before the declared size")
        << deflatedZip("e.txt", good, size + 1, crc) << QStringLiteral("length differs from the declared size");
    // A whole stream shorter than declared, cut on a block boundary.
    const QByteArray half = rawDeflate(data.left(data.size() / 2));
    QTest::newRow("shorter stream, right CRC of what it holds")
        << deflatedZip("e.txt", half, size, crc32Of(data.left(data.size() / 2)))
        << QStringLiteral("length differs from the declared size");
}

void TestUnzip32Inflate::damagedEntryIsNotKept()
{
    QFETCH(QByteArray, zip);
    QFETCH(QString, why);
    // QTemporaryDir replaces XXXXXX with a unique suffix under /dev/shm and removes the folder
    // when `dir` goes out of scope.
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_inflate_XXXXXX"));
    const QString archive = dir.filePath(QStringLiteral("in.zip"));
    QVERIFY(writeFile(archive, zip));
    LibraryRun run;
    // A damaged entry must make the run fail and leave nothing behind, not even a partial file
    // under t.
    QCOMPARE(run.extract(archive, dir.filePath(QStringLiteral("t"))), int(UZ_ERR));
    QCOMPARE(filesBelow(dir.filePath(QStringLiteral("t"))), QStringList());
    // Only lines naming the entry are checked; all printed lines are shown if the check fails.
    const QStringList said = run.prints.filter(QStringLiteral("e.txt"));
    QVERIFY2(!said.filter(QStringLiteral("not kept")).isEmpty(), qPrintable(run.prints.join('\n')));
    // Some rows also need the specific reason in the entry's lines.
    if (!why.isEmpty())
        QVERIFY2(!said.filter(why).isEmpty(), qPrintable(run.prints.join('\n')));
}

void TestUnzip32Inflate::goodEntriesAreKept()
{
    // The same builder with honest headers: what the cases above refuse is
    // the damage, not the way the archive is laid out.
    const QByteArray data = sampleData(600 * 1024, 5);
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_inflate_XXXXXX"));
    const QString archive = dir.filePath(QStringLiteral("in.zip"));
    // The builder, name and data match the damaged rows, but the headers declare the true size and
    // CRC.
    QVERIFY(writeFile(archive, deflatedZip("e.txt", rawDeflate(data), uint32_t(data.size()), crc32Of(data))));
    LibraryRun run;
    QCOMPARE(run.extract(archive, dir.filePath(QStringLiteral("t"))), int(UZ_OK));
    QFile out(dir.filePath(QStringLiteral("t/e.txt")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The extracted file must match the original byte for byte.
    QVERIFY(out.readAll() == data);
}

QTEST_GUILESS_MAIN(TestUnzip32Inflate)
#include "tst_inflater.moc"
