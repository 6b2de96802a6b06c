#pragma once
// A gzip stream decoded by us, for libarchive to read the archive inside
// (or the single file it holds). libarchive's own gzip filter never checks
// a member's trailer; here every member's CRC-32 and length (ISIZE) are
// checked by zlib, members follow one another as gzip writes them, and the
// caller learns whether the stream ended whole, was cut short or is damaged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GzipSource {
public:
    enum class State { Reading, Ended, Truncated, Damaged };

    // What a whole pass over the stream found: how it ended, and how many
    // decoded bytes lie before the member that failed its check (a member's
    // CRC-32 and length cover all of it, so none of its bytes is trusted).
    // A stream cut short keeps what was decoded before the cut: no check
    // failed there, the rest is missing.
    // A stream that ends whole and decodes to at most keepLimit bytes is
    // kept (decoded), so that it is read from memory instead of decoded a
    // second time; the first member's stored name and time come along.
    struct Scan {
        State state = State::Ended;
        uint64_t trusted = 0;
        bool kept = false;
        std::vector<unsigned char> decoded;
        std::string storedName;
        uint32_t storedTime = 0;
    };
    static Scan scan(int fd, size_t keepLimit = 0);

    // fd: the file, read from its current offset; not owned.
    explicit GzipSource(int fd);
    ~GzipSource();
    GzipSource(const GzipSource &) = delete;
    GzipSource &operator=(const GzipSource &) = delete;

    // The next decoded bytes: a count, 0 at the stream's end, -1 when it
    // is cut short or damaged (state() says which).
    ptrdiff_t read(const void **data);

    State state() const { return m_state; }
    // The first member's stored file name (FNAME), "" when it has none.
    const std::string &storedName() const { return m_storedName; }
    // The first member's stored modification time (MTIME), 0 when none.
    uint32_t storedTime() const { return m_storedTime; }
    const char *error() const;

    // Whether the bytes start a gzip member.
    static bool starts(const unsigned char *bytes, size_t size);

private:
    ptrdiff_t decode(const void **data);
    bool fill();
    void beginMember();

    // zlib's records, kept out of this header: zlib.h defines a macro that
    // clashes with unzip32.h.
    struct Zlib;
    int m_fd;
    std::unique_ptr<Zlib> m_zlib;
    std::vector<unsigned char> m_in;
    std::vector<unsigned char> m_out;
    std::vector<unsigned char> m_nameBuffer;
    std::string m_storedName;
    uint32_t m_storedTime = 0;
    bool m_inputEnded = false;
    bool m_firstMember = true;
    bool m_inMember = false;
    bool m_failed = false;  // decoding failed after the bytes last handed out
    uint64_t m_handedOut = 0;
    uint64_t m_memberStart = 0;
    State m_state = State::Reading;
};
