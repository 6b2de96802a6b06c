#pragma once
// Archives made by the tests: with libzip for well-formed ones, and byte by
// byte for the hostile layouts libzip would never write.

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

bool writeFile(const QString &path, const QByteArray &bytes);
