#pragma once
// Archives made by the tests: with libzip for well-formed ones, and byte by
// byte for the hostile layouts libzip would never write.

#include "TestFiles.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct BuiltEntry {
    QByteArray name;
    QByteArray data;
    bool symlink = false;
    bool deflate = true;
    const char *password = nullptr;  // AES-256 when set
};

// Writes the entries with libzip; false on any libzip error.
bool writeZip(const QString &path, const QVector<BuiltEntry> &entries);

uint32_t crc32Of(const QByteArray &data, uint32_t crc = 0);

// Hand-made stored archives: local records are laid out by the caller.
class RawZip {
public:
    // Appends a local header and stored data; returns its offset.
    uint32_t addLocal(const QByteArray &name, const QByteArray &data);
    // A central entry (stored) pointing at `offset`.
    void addCentral(const QByteArray &name, uint32_t offset, uint32_t size, uint32_t crc,
                    uint32_t externalAttributes = 0, uint16_t madeBy = 0x031E);
    // A central entry whose sizes live in a zip64 extra field.
    void addCentral64(const QByteArray &name, uint32_t offset, uint64_t compressed, uint64_t size,
                      uint32_t crc, uint16_t method);
    // The file: local records, central directory, end record.
    QByteArray finish() const;
    // The bytes laid out so far (to build data that quotes a local header).
    const QByteArray &body() const { return m_body; }

    static QByteArray localHeader(const QByteArray &name, const QByteArray &data);

private:
    QByteArray m_body;
    QByteArray m_central;
    int m_count = 0;
};

using testfiles::writeFile;

// A zip writer that writes exactly what it is told, lies included.
struct RawEntry {
    QByteArray name;
    QByteArray data;          // the bytes stored as compressed data
    quint16 method = 0;       // 0 stored, 8 deflated
    quint32 crc = 0;
    qint64 size = -1;         // declared uncompressed size; -1: data.size()
    quint16 flags = 0x0800;   // names are UTF-8
    bool zip64 = false;
    bool descriptor = false;  // CRC and sizes in a data descriptor after the data
    // An entry on another part of a split archive: no local record here,
    // only its central entry with this disk number and offset.
    int otherDisk = -1;
    quint32 otherOffset = 0;
};

// Damage to the end record and what lies around the entries.
struct RawDamage {
    QByteArray comment;
    int commentLengthClaimed = -1;   // -1: the comment's length
    int entriesClaimedExtra = 0;     // the end record claims more entries
    qint64 dirSizeClaimedExtra = 0;  // ... or a larger central directory
    qint64 dirOffsetClaimedExtra = 0;  // ... or a directory elsewhere
    int thisDisk = 0;                // the end record's disk (split archives)
};

QByteArray rawZip(const QVector<RawEntry> &entries, const RawDamage &damage = {});
RawEntry storedEntry(const QByteArray &name, const QByteArray &data);
// `text` spelled in a legacy code page (an iconv name); empty when it cannot be.
QByteArray inCodePage(const QString &text, const char *codePage);
// Stored entries holding "x", named `names` spelled in `codePage`, without
// the UTF-8 flag, as the makers of legacy archives wrote them.
QByteArray legacyNamesZip(const QStringList &names, const char *codePage);
RawEntry deflatedEntry(const QByteArray &name, const QByteArray &data);
// A raw deflate stream (level, strategy and preset dictionary as zlib takes
// them; -1 and 0 are zlib's defaults); empty on a zlib error.
QByteArray rawDeflate(const QByteArray &data, int level = -1, int strategy = 0,
                      const QByteArray &dictionary = QByteArray());

// A raw deflate stream of `zeros` zero bytes, and the CRC-32 of as many.
QByteArray deflatedZeros(qint64 zeros);
quint32 crcOfZeros(qint64 zeros);
// Declared as 1,000 bytes, inflates to 256 MiB of zeros.
RawEntry zeroBomb();
