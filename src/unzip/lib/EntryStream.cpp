// The streams libzip decodes itself (deflate, bzip2, stored, ZipCrypto,
// AES); our own decoders are in OwnStream.cpp.

#include "EntryStream.h"

#include <algorithm>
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
    bool checksCrc() const override { return true; }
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

// A stored entry read to the length we trust rather than to where libzip
// stops (libzip's own check would compare the length with the size that
// was not trusted, so its end is not asked for).
class StoredStream : public EntryStream {
public:
    StoredStream(zip_file_t *file, uint64_t size) : m_file(file), m_left(size) {}
    ~StoredStream() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    int64_t read(char *buffer, size_t size) override
    {
        if (m_left == 0)
            return 0;
        const zip_int64_t n = zip_fread(m_file, buffer, size_t(std::min<uint64_t>(size, m_left)));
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
        m_left -= uint64_t(n);
        return n;
    }
    bool finish() override
    {
        zip_fclose(m_file);  // it would report the size we did not use
        m_file = nullptr;
        return true;
    }

private:
    zip_file_t *m_file;
    uint64_t m_left;
};

} // namespace

std::unique_ptr<EntryStream> openStoredStream(zip_t *archive, zip_uint64_t index, uint64_t size, int *zipError)
{
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file) {
        *zipError = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return nullptr;
    }
    return std::make_unique<StoredStream>(file, size);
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
