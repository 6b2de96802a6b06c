#pragma once
// Entries in the methods libzip 1.7.3 cannot decode (LZMA 14, Zstandard 93,
// XZ 95): libzip hands over the raw compressed bytes and a decoder of ours
// turns them into the entry's data (checked by EntryCheck like any other's).
// One decoder per file.

#include "EntryStream.h"

#include <vector>

// Raw compressed bytes in, uncompressed bytes out.
class OwnStream : public EntryStream {
public:
    explicit OwnStream(zip_file_t *raw);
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
    std::vector<char> m_in;
    size_t m_inPos = 0;
    size_t m_inLen = 0;
    bool m_done = false;
    bool m_failed = false;
};

// The decoders over the raw bytes of `raw` (which they close); size as the
// central directory declares it (zip's LZMA stream is told where it ends).
std::unique_ptr<EntryStream> makeLzmaStream(zip_file_t *raw, uint64_t size, bool xz);
std::unique_ptr<EntryStream> makeZstdStream(zip_file_t *raw);
