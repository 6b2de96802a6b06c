#include "EntryStream.h"
#include "ZipFormat.h"

#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class LibzipStream : public EntryStream {
public:
    explicit LibzipStream(zip_file_t *file) : m_file(file) {}
    ~LibzipStream() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    int64_t read(char *buffer, size_t size) override
    {
        const zip_int64_t n = zip_fread(m_file, buffer, size);
        if (n < 0) {
            m_zipError = zip_error_code_zip(zip_file_get_error(m_file));
            m_error = zip_file_strerror(m_file);
        }
        return n;
    }
    bool finish() override
    {
        // Closing is where libzip reports a CRC mismatch it found at the end.
        const int rc = zip_fclose(m_file);
        m_file = nullptr;
        if (rc != 0) {
            m_zipError = rc;
            zip_error_t error;
            zip_error_init_with_code(&error, rc);
            m_error = zip_error_strerror(&error);
            zip_error_fini(&error);
            return false;
        }
        return true;
    }

private:
    zip_file_t *m_file;
};

// Raw compressed bytes in, checked uncompressed bytes out.
class OwnStream : public EntryStream {
public:
    OwnStream(zip_file_t *raw, uint64_t expectedSize, uint32_t expectedCrc)
        : m_raw(raw), m_expectedSize(expectedSize), m_expectedCrc(expectedCrc), m_in(64 * 1024)
    {
    }
    ~OwnStream() override
    {
        if (m_raw)
            zip_fclose(m_raw);
    }

    int64_t read(char *buffer, size_t size) override
    {
        if (m_failed)
            return -1;
        if (m_done)
            return 0;
        size_t produced = 0;
        while (produced == 0 && !m_done) {
            if (m_inPos == m_inLen && !m_inputEnded) {
                const zip_int64_t n = zip_fread(m_raw, m_in.data(), m_in.size());
                if (n < 0)
                    return fail(zip_file_strerror(m_raw));
                m_inPos = 0;
                m_inLen = size_t(n);
                m_inputEnded = n == 0;
            }
            size_t used = 0;
            bool streamEnd = false;
            if (!decode(m_in.data() + m_inPos, m_inLen - m_inPos, used, buffer, size, produced,
                        streamEnd))
                return -1;
            m_inPos += used;
            if (streamEnd) {
                m_done = true;
            } else if (m_inputEnded && m_inPos == m_inLen && produced == 0 && used == 0) {
                return fail("compressed data ends too early");
            }
        }
        m_total += produced;
        // Sizes can lie: never produce more than the directory declared.
        if (m_total > m_expectedSize)
            return fail("more data than the declared size");
        m_crc = zipCrc32(m_crc, buffer, produced);
        return int64_t(produced);
    }

    bool finish() override
    {
        if (m_failed)
            return false;
        if (m_total != m_expectedSize) {
            fail("length differs from the declared size");
            return false;
        }
        if (m_crc != m_expectedCrc) {
            m_zipError = ZIP_ER_CRC;
            m_error = "CRC error";
            m_failed = true;
            return false;
        }
        const int rc = zip_fclose(m_raw);
        m_raw = nullptr;
        if (rc != 0) {
            m_zipError = rc;
            m_error = "read error";
            return false;
        }
        return true;
    }

protected:
    // Decodes from in (inLen bytes) into out; sets used/produced; streamEnd
    // when the compressed stream has ended. False on a data error.
    virtual bool decode(const char *in, size_t inLen, size_t &used, char *out, size_t outLen,
                        size_t &produced, bool &streamEnd) = 0;

    int64_t fail(const std::string &text)
    {
        m_failed = true;
        m_zipError = ZIP_ER_COMPRESSED_DATA;
        m_error = text;
        return -1;
    }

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

class LzmaStream : public OwnStream {
public:
    // Zip's LZMA (14) carries a 4-byte header and the 5 property bytes before
    // the raw stream; XZ (95) is a complete .xz stream.
    LzmaStream(zip_file_t *raw, uint64_t size, uint32_t crc, bool xz)
        : OwnStream(raw, size, crc), m_xz(xz), m_size(size)
    {
    }
    ~LzmaStream() override { lzma_end(&m_lzma); }

protected:
    bool decode(const char *in, size_t inLen, size_t &used, char *out, size_t outLen,
                size_t &produced, bool &streamEnd) override
    {
        used = 0;
        produced = 0;
        if (!m_started && !start(in, inLen, used))
            return false;
        if (!m_started)
            return true;  // header still incomplete: wait for more input
        m_lzma.next_in = reinterpret_cast<const uint8_t *>(in + used);
        m_lzma.avail_in = inLen - used;
        m_lzma.next_out = reinterpret_cast<uint8_t *>(out);
        m_lzma.avail_out = outLen;
        const lzma_ret rc = lzma_code(&m_lzma, m_inputEnded ? LZMA_FINISH : LZMA_RUN);
        used = inLen - m_lzma.avail_in;
        produced = outLen - m_lzma.avail_out;
        if (rc == LZMA_STREAM_END) {
            streamEnd = true;
            return true;
        }
        if (rc != LZMA_OK) {
            fail(m_xz ? "bad XZ data" : "bad LZMA data");
            return false;
        }
        return true;
    }

private:
    bool start(const char *in, size_t inLen, size_t &used)
    {
        if (m_xz) {
            m_started = true;
            if (lzma_stream_decoder(&m_lzma, 256u << 20, 0) != LZMA_OK) {
                fail("cannot start the XZ decoder");
                return false;
            }
            return true;
        }
        // Gather the 9 header bytes (they may straddle two reads).
        while (m_header.size() < 9 && used < inLen)
            m_header.push_back(in[used++]);
        if (m_header.size() < 9) {
            if (m_inputEnded) {
                fail("LZMA header missing");
                return false;
            }
            return true;
        }
        const unsigned propsSize = uint8_t(m_header[2]) | (uint8_t(m_header[3]) << 8);
        if (propsSize != 5) {
            fail("unexpected LZMA properties");
            return false;
        }
        // An .lzma "alone" header: the 5 property bytes and the known size.
        // The decoder stops at that size and accepts an end marker there too.
        uint8_t alone[13];
        std::memcpy(alone, m_header.data() + 4, 5);
        for (int i = 0; i < 8; ++i)
            alone[5 + i] = uint8_t(m_size >> (8 * i));
        if (lzma_alone_decoder(&m_lzma, 256u << 20) != LZMA_OK) {
            fail("cannot start the LZMA decoder");
            return false;
        }
        m_lzma.next_in = alone;
        m_lzma.avail_in = sizeof alone;
        // liblzma does nothing without output room; the header yields no
        // bytes and there is no input behind it, so one spare byte stays unused.
        uint8_t spare[1];
        m_lzma.next_out = spare;
        m_lzma.avail_out = 1;
        if (lzma_code(&m_lzma, LZMA_RUN) != LZMA_OK || m_lzma.avail_in != 0 || m_lzma.avail_out != 1) {
            fail("bad LZMA properties");
            return false;
        }
        m_started = true;
        return true;
    }

    bool m_xz;
    uint64_t m_size;
    bool m_started = false;
    std::string m_header;
    lzma_stream m_lzma = LZMA_STREAM_INIT;
};

class ZstdStream : public OwnStream {
public:
    ZstdStream(zip_file_t *raw, uint64_t size, uint32_t crc)
        : OwnStream(raw, size, crc), m_zstd(ZSTD_createDStream())
    {
    }
    ~ZstdStream() override { ZSTD_freeDStream(m_zstd); }

protected:
    bool decode(const char *in, size_t inLen, size_t &used, char *out, size_t outLen,
                size_t &produced, bool &streamEnd) override
    {
        used = 0;
        produced = 0;
        if (!m_zstd) {
            fail("cannot start the Zstandard decoder");
            return false;
        }
        if (inLen == 0 && m_inputEnded && m_frameComplete) {
            streamEnd = true;
            return true;
        }
        ZSTD_inBuffer input{in, inLen, 0};
        ZSTD_outBuffer output{out, outLen, 0};
        const size_t rc = ZSTD_decompressStream(m_zstd, &output, &input);
        used = input.pos;
        produced = output.pos;
        if (ZSTD_isError(rc)) {
            fail("bad Zstandard data");
            return false;
        }
        if (used > 0 || produced > 0)
            m_frameComplete = rc == 0;  // 0: a frame ended and is fully flushed
        if (m_inputEnded && used == 0 && produced == 0) {
            if (!m_frameComplete) {
                fail("Zstandard data ends too early");
                return false;
            }
            streamEnd = true;
        }
        return true;
    }

private:
    ZSTD_DStream *m_zstd;
    bool m_frameComplete = false;
};

// A stored entry read to the length we trust rather than to where libzip
// stops, checked against the directory's CRC-32 here (libzip's own check
// would compare the length with the size that was not trusted).
class StoredStream : public EntryStream {
public:
    StoredStream(zip_file_t *file, uint64_t size, uint32_t crc) : m_file(file), m_size(size), m_expectedCrc(crc) {}
    ~StoredStream() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    int64_t read(char *buffer, size_t size) override
    {
        const uint64_t left = m_size - m_total;
        if (left == 0)
            return 0;
        const zip_int64_t n = zip_fread(m_file, buffer, size_t(std::min<uint64_t>(size, left)));
        if (n < 0) {
            m_zipError = zip_error_code_zip(zip_file_get_error(m_file));
            m_error = zip_file_strerror(m_file);
            return -1;
        }
        if (n == 0) {
            m_zipError = ZIP_ER_COMPRESSED_DATA;
            m_error = "data ends too early";
            return -1;
        }
        m_total += uint64_t(n);
        m_crc = zipCrc32(m_crc, buffer, size_t(n));
        return n;
    }
    bool finish() override
    {
        zip_fclose(m_file);  // it would report the size we did not use
        m_file = nullptr;
        if (m_total != m_size || m_crc != m_expectedCrc) {
            m_zipError = ZIP_ER_CRC;
            m_error = "CRC error";
            return false;
        }
        return true;
    }

private:
    zip_file_t *m_file;
    uint64_t m_size;
    uint32_t m_expectedCrc;
    uint64_t m_total = 0;
    uint32_t m_crc = 0;
};

} // namespace

std::unique_ptr<EntryStream> openStoredStream(zip_t *archive, zip_uint64_t index, uint64_t size,
                                              uint32_t crc, int *zipError)
{
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file) {
        *zipError = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return nullptr;
    }
    return std::make_unique<StoredStream>(file, size, crc);
}

bool isOwnMethod(int32_t method)
{
    return (method == ZIP_CM_LZMA || method == ZIP_CM_XZ || method == kMethodZstd)
           && !zip_compression_method_supported(method, 0);
}

std::unique_ptr<EntryStream> openLibzipStream(zip_t *archive, zip_uint64_t index,
                                              const char *password, int *zipError)
{
    zip_file_t *file = zip_fopen_index_encrypted(archive, index, 0, password);
    if (!file) {
        *zipError = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return nullptr;
    }
    return std::make_unique<LibzipStream>(file);
}

std::unique_ptr<EntryStream> openOwnStream(zip_t *archive, zip_uint64_t index,
                                           const zip_stat_t &stat, int *zipError)
{
    zip_file_t *raw = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (!raw) {
        *zipError = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return nullptr;
    }
    if (stat.comp_method == kMethodZstd)
        return std::make_unique<ZstdStream>(raw, stat.size, stat.crc);
    return std::make_unique<LzmaStream>(raw, stat.size, stat.crc, stat.comp_method == ZIP_CM_XZ);
}

bool aesAuthenticates(zip_t *archive, zip_uint64_t index, const char *password)
{
    // ZIP_FL_COMPRESSED: decrypt only, so no CRC layer is stacked on top;
    // what remains to fail at the end is the HMAC.
    zip_file_t *file = zip_fopen_index_encrypted(archive, index, ZIP_FL_COMPRESSED, password);
    if (!file) {
        zip_error_clear(archive);
        return false;
    }
    static thread_local std::vector<char> buffer(64 * 1024);
    zip_int64_t n;
    while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) {
    }
    const int rc = zip_fclose(file);
    return n == 0 && rc == 0;
}
