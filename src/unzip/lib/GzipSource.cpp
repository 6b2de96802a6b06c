/*
 * Decodes a gzip file read from a descriptor into 256 KiB chunks through zlib, one member after
 * another, and takes zero bytes between members as padding. The state stays Reading until the
 * stream ends cleanly (Ended), input runs out inside a member (Truncated), or zlib fails
 * (Damaged). A failure that comes after some output is held back until the next call. The first
 * member's stored name and time are taken from its header. scan reads a whole stream, optionally
 * keeps the decoded bytes, and counts how many bytes are sound.
 */
#include "GzipSource.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

struct GzipSource::Zlib {
    z_stream z{};
    gz_header header{};
};

namespace {

constexpr size_t kInput = 256 * 1024;
constexpr size_t kOutput = 256 * 1024;
// One byte more than the name limit, so a terminator can always be forced at the end.
constexpr size_t kNameLimit = 4096;

} // namespace

GzipSource::GzipSource(int fd)
    : m_fd(fd), m_zlib(std::make_unique<Zlib>()), m_in(kInput), m_out(kOutput), m_nameBuffer(kNameLimit + 1)
{
    // 16 + MAX_WBITS: gzip wrapping, whose trailer zlib checks itself.
    if (inflateInit2(&m_zlib->z, 16 + MAX_WBITS) != Z_OK)
        m_state = State::Damaged;
    m_zlib->z.next_in = m_in.data();
    m_zlib->z.avail_in = 0;
}

GzipSource::~GzipSource()
{
    inflateEnd(&m_zlib->z);
}

bool GzipSource::starts(const unsigned char *bytes, size_t size)
{
    return size >= 3 && bytes[0] == 0x1f && bytes[1] == 0x8b && bytes[2] == 8;
}

const char *GzipSource::error() const
{
    switch (m_state) {
    case State::Truncated: return "the gzip stream is cut short";
    case State::Damaged: return m_zlib->z.msg ? m_zlib->z.msg : "the gzip stream is damaged";
    default: return "";
    }
}

bool GzipSource::fill()
{
    // Once read has given 0 or an error, the file is not read again.
    if (m_zlib->z.avail_in > 0 || m_inputEnded)
        return m_zlib->z.avail_in > 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_in.data(), m_in.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the input like end of file; inside a member that becomes Truncated.
        if (n <= 0) {
            m_inputEnded = true;
            return false;
        }
        m_zlib->z.next_in = m_in.data();
        m_zlib->z.avail_in = uInt(n);
        return true;
    }
}

void GzipSource::beginMember()
{
    m_zlib->header = gz_header{};
    // Only the first member's name is collected; later headers are parsed without one.
    if (m_firstMember) {
        m_zlib->header.name = m_nameBuffer.data();
        m_zlib->header.name_max = uInt(kNameLimit);
    }
    inflateGetHeader(&m_zlib->z, &m_zlib->header);
    m_inMember = true;
}

GzipSource::Scan GzipSource::scan(int fd, size_t keepLimit)
{
    GzipSource source(fd);
    Scan result;
    bool keeping = keepLimit > 0;
    const void *data = nullptr;
    ptrdiff_t n;
    while ((n = source.read(&data)) > 0) {
        if (!keeping)
            continue;
        // Reading goes on after keeping stops, so the state and the count of sound bytes cover the
        // whole stream. With keepLimit 100, 80 bytes held and a chunk of 30, 110 passes the limit
        // and everything held is freed.
        if (result.decoded.size() + size_t(n) > keepLimit) {
            keeping = false;
            std::vector<unsigned char>().swap(result.decoded);
            continue;
        }
        const auto *bytes = static_cast<const unsigned char *>(data);
        result.decoded.insert(result.decoded.end(), bytes, bytes + n);
    }
    result.state = source.state();
    // On damage, only the bytes of members that ended before the damaged one count as sound. When
    // the stream is cut short or ends cleanly, every byte handed out counts.
    result.trusted = result.state == State::Damaged ? source.m_memberStart : source.m_handedOut;
    result.kept = keeping && result.state == State::Ended;
    if (!result.kept)
        std::vector<unsigned char>().swap(result.decoded);
    result.storedName = source.storedName();
    result.storedTime = source.storedTime();
    return result;
}

ptrdiff_t GzipSource::read(const void **data)
{
    const ptrdiff_t n = decode(data);
    if (n > 0)
        m_handedOut += uint64_t(n);
    return n;
}

ptrdiff_t GzipSource::decode(const void **data)
{
    *data = m_out.data();
    if (m_state == State::Ended)
        return 0;
    if (m_state != State::Reading)
        return -1;
    if (m_failed) {
        m_state = State::Damaged;
        return -1;
    }
    for (;;) {
        if (!m_inMember) {
            // Between members: the stream ends at the end of the file; what
            // follows a member must be another one (zeros are the padding
            // some writers leave, as gzip itself accepts).
            if (!fill()) {
                m_state = State::Ended;
                return 0;
            }
            // The continue refills, so padding that spans reads is skipped too, and padding that
            // runs to the end of the file ends the stream.
            if (m_zlib->z.next_in[0] == 0) {
                while (m_zlib->z.avail_in > 0 && m_zlib->z.next_in[0] == 0) {
                    ++m_zlib->z.next_in;
                    --m_zlib->z.avail_in;
                }
                continue;
            }
            beginMember();
            m_memberStart = m_handedOut;
        }
        if (!fill()) {
            m_state = State::Truncated;
            return -1;
        }
        m_zlib->z.next_out = m_out.data();
        m_zlib->z.avail_out = uInt(m_out.size());
        const int rc = inflate(&m_zlib->z, Z_NO_FLUSH);
        const size_t produced = m_out.size() - m_zlib->z.avail_out;
        // zlib leaves a name longer than name_max unterminated, so the terminator is forced.
        // Clearing the pointer keeps the name from being copied again.
        if (m_firstMember && m_zlib->header.done == 1 && m_zlib->header.name) {
            m_nameBuffer[kNameLimit] = 0;
            m_storedName = reinterpret_cast<const char *>(m_nameBuffer.data());
            m_storedTime = uint32_t(m_zlib->header.time);
            m_zlib->header.name = nullptr;
        }
        if (rc == Z_STREAM_END) {
            m_firstMember = false;
            m_inMember = false;
            // Keeps the unread input, so the next bytes are parsed as a new member's header.
            inflateReset(&m_zlib->z);
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            // What was decoded before the failure is handed out first: the
            // reader learns of it on the next call.
            m_failed = true;
            if (produced > 0)
                return ptrdiff_t(produced);
            m_state = State::Damaged;
            return -1;
        }
        // A call that only consumed a header or padding produces nothing and loops for more.
        if (produced > 0)
            return ptrdiff_t(produced);
    }
}
