/*
 * Builds ZIP archives for tests in three ways. libzip writes well-formed archives. RawZip
 * assembles stored entries byte by byte, and the offsets addLocal returns feed addCentral before
 * finish joins the parts. rawZip writes RawEntry lists that can carry zip64 fields, data
 * descriptors, entries on another disk and end records claiming more than is present. Helpers
 * supply CRC-32 values, raw deflate streams, a zero-filled stream with a false declared size, and
 * names encoded in a legacy code page through iconv.
 */
#include "ZipBuilder.h"

#include <iconv.h>

#include <QFile>
#include <QtEndian>

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

// Bitwise reflected CRC-32 as ZIP uses it; the inversion on entry and exit lets a previous result
// be passed as crc to continue over more data.
uint32_t crc32Of(const QByteArray &data, uint32_t crc)
{
    crc = ~crc;
    for (const char ch : data) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool writeZip(const QString &path, const QVector<BuiltEntry> &entries)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    bool ok = true;
    for (const BuiltEntry &e : entries) {
        // libzip copies nothing: the buffers must outlive zip_close.
        zip_source_t *src = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        // ZIP_FL_ENC_RAW stores the name bytes exactly as given.
        const zip_int64_t index = src ? zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            // zip_file_add takes the source only on success, so a failed add frees it here.
            zip_source_free(src);
            ok = false;
            break;
        }
        zip_set_file_compression(za, zip_uint64_t(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (e.symlink)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
        if (e.password)
            ok = ok && zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, e.password) == 0;
    }
    if (!ok) {
        // zip_discard abandons the archive without writing it.
        zip_discard(za);
        return false;
    }
    return zip_close(za) == 0;
}

namespace {
void put16(QByteArray &b, uint16_t v) { char x[2]; qToLittleEndian(v, x); b.append(x, 2); }
void put32(QByteArray &b, uint32_t v) { char x[4]; qToLittleEndian(v, x); b.append(x, 4); }
void put64(QByteArray &b, uint64_t v) { char x[8]; qToLittleEndian(v, x); b.append(x, 8); }
} // namespace

// Writes a header for stored data only, so the compressed and uncompressed sizes are both the
// data's length, and the CRC covers the data as is.
QByteArray RawZip::localHeader(const QByteArray &name, const QByteArray &data)
{
    QByteArray h;
    put32(h, 0x04034b50);
    put16(h, 10);
    put16(h, 0);
    put16(h, 0);  // stored
    put16(h, 0);
    put16(h, 0x21);  // 1980-01-01
    put32(h, crc32Of(data));
    put32(h, uint32_t(data.size()));
    put32(h, uint32_t(data.size()));
    put16(h, uint16_t(name.size()));
    put16(h, 0);
    h += name;
    return h;
}

uint32_t RawZip::addLocal(const QByteArray &name, const QByteArray &data)
{
    // The returned offset is where this local header begins, which is the value addCentral needs
    // for the same entry.
    const uint32_t offset = uint32_t(m_body.size());
    m_body += localHeader(name, data);
    m_body += data;
    return offset;
}

void RawZip::addCentral(const QByteArray &name, uint32_t offset, uint32_t size, uint32_t crc,
                        uint32_t externalAttributes, uint16_t madeBy)
{
    QByteArray &c = m_central;
    put32(c, 0x02014b50);
    put16(c, madeBy);
    put16(c, 10);
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put16(c, 0x21);
    put32(c, crc);
    put32(c, size);
    put32(c, size);
    put16(c, uint16_t(name.size()));
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put32(c, externalAttributes);
    put32(c, offset);
    c += name;
    ++m_count;
}

// Both sizes are written as 0xFFFFFFFF, and the real values go into the zip64 extra field of 20
// bytes (a 4-byte field header, then the uncompressed and compressed sizes); the offset stays in
// its 32-bit field.
void RawZip::addCentral64(const QByteArray &name, uint32_t offset, uint64_t compressed, uint64_t size,
                          uint32_t crc, uint16_t method)
{
    QByteArray &c = m_central;
    put32(c, 0x02014b50);
    put16(c, 0x032D);
    put16(c, 45);
    put16(c, 0);
    put16(c, method);
    put16(c, 0);
    put16(c, 0x21);
    put32(c, crc);
    put32(c, 0xFFFFFFFF);
    put32(c, 0xFFFFFFFF);
    put16(c, uint16_t(name.size()));
    put16(c, 20);
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put32(c, 0);
    put32(c, offset);
    c += name;
    put16(c, 0x0001);
    put16(c, 16);
    put64(c, size);
    put64(c, compressed);
    ++m_count;
}

// The central directory follows the body directly, so its offset is the body's size; the disk
// numbers and comment length are zero.
QByteArray RawZip::finish() const
{
    QByteArray out = m_body;
    out += m_central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(m_count));
    put16(out, uint16_t(m_count));
    put32(out, uint32_t(m_central.size()));
    put32(out, uint32_t(m_body.size()));
    put16(out, 0);
    return out;
}

// Negative window bits make zlib write a raw deflate stream, without the zlib header and trailer,
// which is the form ZIP method 8 stores.
QByteArray rawDeflate(const QByteArray &data, int level, int strategy, const QByteArray &dictionary)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK)
        return {};
    if (!dictionary.isEmpty()
        && deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(dictionary.constData()),
                                uInt(dictionary.size())) != Z_OK) {
        deflateEnd(&z);
        return {};
    }
    // deflateBound gives room for the whole output, so one Z_FINISH call is expected to end the
    // stream; any other result yields an empty array.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

RawEntry storedEntry(const QByteArray &name, const QByteArray &data)
{
    RawEntry e;
    e.name = name;
    e.data = data;
    e.crc = crc32Of(data);
    return e;
}

RawEntry deflatedEntry(const QByteArray &name, const QByteArray &data)
{
    // storedEntry took the CRC of the compressed bytes, so it is replaced with the CRC of the
    // original data, and size records the inflated length.
    RawEntry e = storedEntry(name, rawDeflate(data));
    e.method = 8;
    e.size = data.size();
    e.crc = crc32Of(data);
    return e;
}

namespace {

// One entry's local header (local) or central directory entry (!local);
// `offset` is where its local header lies.
void putRawHeader(QByteArray &b, const RawEntry &e, bool local, quint64 offset, int thisDisk)
{
    // A negative size means the declared uncompressed size is the data's own length, as for a
    // stored entry.
    const quint64 size = e.size < 0 ? quint64(e.data.size()) : quint64(e.size);
    const quint64 packed = quint64(e.data.size());
    const quint32 dosDate = (41u << 25) | (1u << 21) | (1u << 16);  // 2021-01-01
    const bool hidden = local && e.descriptor;  // sizes follow the data
    put32(b, local ? 0x04034b50 : 0x02014b50);
    if (!local)
        put16(b, (3 << 8) | 45);  // made on Unix
    put16(b, e.zip64 ? 45 : 20);
    // Bit 3 tells readers that the CRC and sizes follow the data in a descriptor.
    put16(b, e.flags | (e.descriptor ? 8 : 0));
    put16(b, e.method);
    put32(b, dosDate);
    put32(b, hidden ? 0 : e.crc);
    put32(b, hidden ? 0 : e.zip64 ? 0xFFFFFFFFu : uint32_t(packed));
    put32(b, hidden ? 0 : e.zip64 ? 0xFFFFFFFFu : uint32_t(size));
    put16(b, uint16_t(e.name.size()));
    // The extra field is a 4-byte header plus two 8-byte sizes (20 bytes), and the central entry
    // adds an 8-byte offset (28 bytes).
    put16(b, e.zip64 ? (local ? 20 : 28) : 0);
    if (!local) {
        put16(b, 0);
        // An entry placed on another disk names that disk; every other entry names the disk the
        // end record claims as current.
        put16(b, uint16_t(e.otherDisk >= 0 ? e.otherDisk : thisDisk));
        put16(b, 0);
        // Unix mode 0100644, a regular file, goes in the top 16 bits.
        put32(b, quint32(0100644) << 16);
        put32(b, e.zip64 ? 0xFFFFFFFFu : uint32_t(offset));
    }
    b.append(e.name);
    if (e.zip64) {
        put16(b, 1);
        put16(b, local ? 16 : 24);
        put64(b, size);
        put64(b, packed);
        if (!local)
            put64(b, offset);
    }
}

// The local header, the data and, if asked for, the data descriptor.
void putLocalRecord(QByteArray &out, const RawEntry &e)
{
    putRawHeader(out, e, true, quint64(out.size()), 0);
    out.append(e.data);
    if (e.descriptor) {
        put32(out, 0x08074b50);
        put32(out, e.crc);
        put32(out, uint32_t(e.data.size()));
        put32(out, uint32_t(e.size < 0 ? quint64(e.data.size()) : quint64(e.size)));
    }
}

// The zip64 end record and its locator when the count needs them, then the
// end record with whatever it is told to claim.
void putEndRecords(QByteArray &out, quint64 cdOffset, quint64 count, quint64 dirSize,
                   const RawDamage &damage)
{
    // Counts above 65535 do not fit the classic record's 16-bit fields, so a zip64 end record and
    // its locator come first.
    if (count > 0xFFFF) {
        const quint64 zip64End = quint64(out.size());
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45); put16(out, 45);
        put32(out, 0); put32(out, 0);
        put64(out, count); put64(out, count);
        put64(out, dirSize);
        put64(out, cdOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, zip64End);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, uint16_t(damage.thisDisk));
    put16(out, uint16_t(damage.thisDisk));
    // The counts are capped at 0xFFFF, and readers then take them from the zip64 record.
    put16(out, uint16_t(qMin<quint64>(count, 0xFFFF)));
    put16(out, uint16_t(qMin<quint64>(count, 0xFFFF)));
    put32(out, uint32_t(dirSize));
    // dirOffsetClaimedExtra shifts the claimed offset only when there is no zip64 record; with
    // one, the field holds 0xFFFFFFFF.
    put32(out, count > 0xFFFF ? 0xFFFFFFFFu : uint32_t(cdOffset + quint64(damage.dirOffsetClaimedExtra)));
    // A claimed comment length that differs from the comment actually appended makes the record
    // disagree with where the file ends.
    put16(out, uint16_t(damage.commentLengthClaimed >= 0 ? damage.commentLengthClaimed : damage.comment.size()));
    out.append(damage.comment);
}

} // namespace

QByteArray rawZip(const QVector<RawEntry> &entries, const RawDamage &damage)
{
    QByteArray out, central;
    for (const RawEntry &e : entries) {
        // An entry on another disk gets no local record here, and its central entry points at
        // otherOffset instead.
        const quint64 offset = e.otherDisk >= 0 ? e.otherOffset : quint64(out.size());
        if (e.otherDisk < 0)
            putLocalRecord(out, e);
        putRawHeader(central, e, false, offset, damage.thisDisk);
    }
    const quint64 cdOffset = quint64(out.size());
    out.append(central);
    // Claimed extras are added to the real figures: two entries with entriesClaimedExtra of 1 make
    // the end record claim three.
    const quint64 count = quint64(entries.size()) + quint64(damage.entriesClaimedExtra);
    const quint64 dirSize = quint64(central.size()) + quint64(damage.dirSizeClaimedExtra);
    putEndRecords(out, cdOffset, count, dirSize, damage);
    return out;
}

// A raw deflate stream of `zeros` zero bytes, made a megabyte at a time.
QByteArray deflatedZeros(qint64 zeros)
{
    z_stream z {};
    // Feeds the same megabyte of zeros repeatedly, so the full input never has to be held in
    // memory.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const QByteArray block(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    // For 256 MiB the loop feeds 256 blocks, the last with Z_FINISH; a count of zero still runs
    // once and finishes an empty stream.
    for (qint64 left = zeros; ; ) {
        const qint64 n = qMin<qint64>(left, block.size());
        left -= n;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
        z.avail_in = uInt(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        // If finishing needs more calls, the loop goes round again with n = 0 until the stream
        // ends.
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

quint32 crcOfZeros(qint64 zeros)
{
    const QByteArray block(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    // For 1000 zeros, this is a single call over the first 1000 bytes of the block.
    for (qint64 left = zeros; left > 0; left -= block.size())
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(qMin<qint64>(left, block.size())));
    return quint32(crc);
}

// Declared as 1,000 bytes, inflates to 256 MiB of zeros.
RawEntry zeroBomb()
{
    RawEntry bomb;
    bomb.name = "zeros.bin";
    bomb.method = 8;
    bomb.data = deflatedZeros(qint64(256) << 20);
    // The size and CRC describe 1000 zeros while the data inflates to 256 MiB, so a reader
    // checking against the declared size sees it exceeded long before the stream ends.
    bomb.size = 1000;
    bomb.crc = crcOfZeros(1000);
    return bomb;
}

QByteArray inCodePage(const QString &text, const char *codePage)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(codePage, "UTF-8");
    if (cd == iconv_t(-1))
        return QByteArray();
    // Four output bytes per UTF-8 byte, plus four, leaves room for wider targets; the result is
    // trimmed to what iconv wrote.
    QByteArray out(utf8.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char *to = out.data();
    size_t outLeft = size_t(out.size());
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1);
    iconv_close(cd);
    // A character the code page cannot hold makes iconv fail, and the result is then empty.
    return ok ? out.left(out.size() - qsizetype(outLeft)) : QByteArray();
}

QByteArray legacyNamesZip(const QStringList &names, const char *codePage)
{
    QVector<RawEntry> entries;
    for (const QString &name : names) {
        RawEntry e = storedEntry(inCodePage(name, codePage), "x");
        // A name that failed to convert, or was empty, makes the whole result empty.
        if (e.name.isEmpty())
            return QByteArray();
        // Clearing the flags leaves the UTF-8 name bit unset, so readers must take the names in a
        // legacy code page.
        e.flags = 0;
        entries.append(e);
    }
    return rawZip(entries);
}
