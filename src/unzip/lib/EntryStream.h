#pragma once
// The decoders of zip entries: each gives one entry's uncompressed bytes
// and says whether its stream ended as it should. libzip's own streams
// (deflate, bzip2, stored, ZipCrypto, AES), the plain ones read straight
// from the file (ViewStream.cpp) and ours for the methods libzip 1.7.3
// lacks (LZMA 14, Zstandard 93, XZ 95). Lengths and CRC-32s are checked
// by EntryCheck, not here.

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>

class EntryStream {
public:
    virtual ~EntryStream() = default;
    // Bytes read into buffer, 0 at the end, -1 on an error (see error()).
    virtual int64_t read(char *buffer, size_t size) = 0;
    // Called after read() returned 0: whether the stream ended as it should
    // (what closing the libzip file reports included).
    virtual bool finish() = 0;
    // libzip's streams compare the data with the declared CRC-32
    // themselves: summing it a second time would only cost.
    virtual bool checksCrc() const { return false; }
    const std::string &error() const { return m_error; }
    int zipError() const { return m_zipError; }
    // The failure was libzip finding a CRC-32 that is not the declared one.
    bool crcFailed() const { return m_zipError == ZIP_ER_CRC; }

protected:
    std::string m_error;
    int m_zipError = 0;
};

constexpr int32_t kMethodZstd = 93;

// Methods this library decodes itself when libzip cannot.
bool isOwnMethod(int32_t method);

// Opens with libzip (password may be null). Returns null and sets
// *zipError when libzip refuses to open it (e.g. ZIP_ER_WRONGPASSWD).
std::unique_ptr<EntryStream> openLibzipStream(zip_t *archive, zip_uint64_t index,
                                              const char *password, int *zipError);

// A stored, unencrypted entry read as exactly `size` bytes (for entries
// whose two sizes disagree); its CRC-32 is for the caller to check.
std::unique_ptr<EntryStream> openStoredStream(zip_t *archive, zip_uint64_t index, uint64_t size, int *zipError);

// Reads the raw compressed bytes through libzip and decodes them here.
std::unique_ptr<EntryStream> openOwnStream(zip_t *archive, zip_uint64_t index,
                                           const zip_stat_t &stat, int *zipError);

// Reads a WinZip AES entry decrypted but not decompressed, to its end: the
// decryption layer checks the HMAC there. True when the HMAC matched.
bool aesAuthenticates(zip_t *archive, zip_uint64_t index, const char *password);
