#pragma once
// Entries in the methods libzip 1.7.3 cannot decode (LZMA 14, Zstandard 93,
// XZ 95): libzip hands over the raw compressed bytes, a decoder of ours
// turns them into the entry's data, and this layer checks the length and
// CRC-32 against the central directory. One decoder per file.

#include "EntryStream.h"

#include <vector>

// Raw compressed bytes in, checked uncompressed bytes out.
class OwnStream : public EntryStream {
public:
    OwnStream(zip_file_t *raw, uint64_t expectedSize, uint32_t expectedCrc);
    ~OwnStream() override;
    int64_t read(char *buffer, size_t size) override;
    bool finish() override;

protected:
    // Decodes from in (inLen bytes) into out; sets used/produced; streamEnd
    // when the compressed stream has ended. False on a data error.
    virtual bool decode(const char *in, size_t inLen, size_t &used, char *out, size_t outLen,
                        size_t &produced, bool &streamEnd) = 0;

    int64_t fail(const std::string &text);

    bool m_inputEnded = false;

private:
    zip_file_t *m_raw;
    uint64_t m_expectedSize;
    uint32_t m_expectedCrc;
    std::vector<char> m_in;
    size_t m_inPos = 0;
    size_t m_inLen = 0;
    uint64_t m_total = 0;
    uint32_t m_crc = 0;
    bool m_done = false;
    bool m_failed = false;
};

// The decoders over the raw bytes of `raw` (which they close); size and crc
// as the central directory declares them.
std::unique_ptr<EntryStream> makeLzmaStream(zip_file_t *raw, uint64_t size, uint32_t crc, bool xz);
std::unique_ptr<EntryStream> makeZstdStream(zip_file_t *raw, uint64_t size, uint32_t crc);
