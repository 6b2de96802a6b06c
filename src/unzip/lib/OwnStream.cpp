/*
 * Decodes zip entries whose methods libzip cannot handle itself. read() pulls raw compressed bytes
 * through zip_fread into a 64 KiB buffer and passes them to a subclass's decode(), which reports
 * the input used, the output produced and the stream's end. fail() records an error so that every
 * later read returns -1. finish() closes the libzip file. openOwnStream picks the Zstandard or
 * LZMA/XZ stream by method.
 */
#include "OwnStream.h"

#include "ZipFormat.h"

OwnStream::OwnStream(zip_file_t *raw) : m_raw(raw), m_in(64 * 1024)
{
}

OwnStream::~OwnStream()
{
    if (m_raw)
        zip_fclose(m_raw);
}

int64_t OwnStream::read(char *buffer, size_t size)
{
    if (m_failed)
        return -1;
    if (m_done)
        return 0;
    size_t produced = 0;
    // A decoder may take input, such as a header, without producing output, and returning 0 then
    // would read as the end of the data.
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
        if (!decode(m_in.data() + m_inPos, m_inLen - m_inPos, used, buffer, size, produced, streamEnd))
            return -1;
        m_inPos += used;
        if (streamEnd) {
            m_done = true;
        } else if (m_inputEnded && m_inPos == m_inLen && produced == 0 && used == 0) {
            return fail("compressed data ends too early");
        }
    }
    return int64_t(produced);
}

bool OwnStream::finish()
{
    if (m_failed)
        return false;
    const int rc = zip_fclose(m_raw);
    m_raw = nullptr;
    if (rc != 0) {
        m_zipError = rc;
        m_error = "read error";
        return false;
    }
    return true;
}

int64_t OwnStream::fail(const std::string &text)
{
    m_failed = true;
    m_zipError = ZIP_ER_COMPRESSED_DATA;
    m_error = text;
    return -1;
}

bool isOwnMethod(int32_t method)
{
    // These methods are decoded here only when libzip lacks its own decoder for them.
    return (method == ZIP_CM_LZMA || method == ZIP_CM_XZ || method == kMethodZstd)
           && !zip_compression_method_supported(method, 0);
}

std::unique_ptr<EntryStream> openOwnStream(zip_t *archive, zip_uint64_t index,
                                           const zip_stat_t &stat, int *zipError)
{
    // ZIP_FL_COMPRESSED yields the stored bytes, so decoding is left to the stream.
    zip_file_t *raw = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (!raw) {
        *zipError = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return nullptr;
    }
    if (stat.comp_method == kMethodZstd)
        return makeZstdStream(raw);
    return makeLzmaStream(raw, stat.size, stat.comp_method == ZIP_CM_XZ);
}
