/*
 * Tells from a file's first bytes whether its content starts an archive, and holds an inner
 * archive's bytes while it is read. ArchiveHead gathers the head chunk by chunk until a signature
 * matches or enough bytes were seen. ContentLook feeds each chunk to it and, once an archive shows
 * and a NestShared was given, opens an InnerBytes: first the head, then every later byte.
 * InnerBytes keeps the memory and budget counters in NestShared in step with what it writes.
 * isArchiveGiven computes the given archive's CRC-32 at most once and caches it in NestShared.
 */
#include "InnerArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The bounds test comes first, so memcmp never reads past the head; a short head just fails to
// match.
bool at(const unsigned char *head, size_t size, size_t offset, const char *magic, size_t length)
{
    return offset + length <= size && std::memcmp(head + offset, magic, length) == 0;
}

// Loops until every byte is written, since write may take only part. EINTR retries; an error or a
// zero-byte write gives false.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

bool startsLikeOtherArchive(const unsigned char *head, size_t size)
{
    // Below six bytes, only the first two-byte signature can pass. All the other checks are
    // skipped, even those shorter than six bytes.
    if (size < 6 && !at(head, size, 0, "\x1F\x8B", 2))
        return false;
    return at(head, size, 0, "7z\xBC\xAF\x27\x1C", 6) || at(head, size, 0, "Rar!\x1A\x07", 6)
           || at(head, size, 0, "\x1F\x8B", 2) || at(head, size, 0, "\xFD" "7zXZ", 5)
           || at(head, size, 0, "BZh", 3) || at(head, size, 0, "\x28\xB5\x2F\xFD", 4)
           || at(head, size, 0, "\x04\x22\x4D\x18", 4) || at(head, size, 0, "LZIP", 4)
           || at(head, size, 0, "\x5D\0\0", 3) || at(head, size, 0, "\x1F\x9D", 2)
           || at(head, size, 0, "xar!", 4) || at(head, size, 0, "MSCF", 4)
           || at(head, size, 0, "!<arch>\n", 8) || at(head, size, 0, "07070", 5)
           || at(head, size, 257, "ustar", 5) || at(head, size, 32769, "CD001", 5);
}

bool startsLikeArchive(const unsigned char *head, size_t size)
{
    return at(head, size, 0, "PK\x03\x04", 4) || at(head, size, 0, "PK\x05\x06", 4)
           || at(head, size, 0, "PK\x07\x08", 4) || startsLikeOtherArchive(head, size);
}

bool isArchiveGiven(NestShared &shared, uint64_t size, uint32_t crc)
{
    // The size is compared first, so the given archive is read for its CRC only when an inner
    // archive has exactly its size.
    if (size != shared.givenSize || shared.givenFd < 0)
        return false;
    // Done once per NestShared. A later call reuses the cached result, even one from a failed
    // read.
    if (!shared.givenCrcRead) {
        shared.givenCrcRead = true;
        std::vector<char> buffer(256 * 1024);
        uint32_t sum = 0;
        uint64_t at = 0;
        while (at < size) {
            const ssize_t n = ::pread(shared.givenFd, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), size - at)),
                                      off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sum = uint32_t(crc32_z(sum, reinterpret_cast<const Bytef *>(buffer.data()), size_t(n)));
            at += uint64_t(n);
        }
        // A read error or an early end leaves the CRC unknown, and then no inner archive is taken
        // for the given one.
        shared.givenCrcKnown = at == size;
        shared.givenCrc = sum;
    }
    return shared.givenCrcKnown && shared.givenCrc == crc;
}

// Example: declared 100 wants 100 bytes, and declared 10000 wants 512. An unknown size
// (UINT64_MAX) or 40000 wants 32774, so "CD001" at 32769 can still be seen.
ArchiveHead::ArchiveHead(uint64_t declared)
    : m_wanted(declared >= kIsoHeadBytes ? kIsoHeadBytes : size_t(std::min<uint64_t>(declared, kArchiveHeadBytes)))
{
    // Only the short head is reserved up front; the larger iso head grows only if that many bytes
    // arrive.
    m_bytes.reserve(std::min(m_wanted, kArchiveHeadBytes));
}

size_t ArchiveHead::take(const char *data, size_t size)
{
    if (m_decided)
        return 0;
    // Nothing beyond m_wanted is taken. The caller passes the rest of the chunk on itself.
    const size_t taken = std::min(size, m_wanted - m_bytes.size());
    m_bytes.insert(m_bytes.end(), data, data + taken);
    // Re-checks the whole head after each chunk, since a signature may span chunks. A zip or short
    // signature decides as soon as its bytes are in.
    m_archive = startsLikeArchive(reinterpret_cast<const unsigned char *>(m_bytes.data()), m_bytes.size());
    m_decided = m_archive || m_bytes.size() == m_wanted;
    return taken;
}

void ArchiveHead::end()
{
    m_decided = true;
}

ContentLook::ContentLook(uint64_t declared, Holding holding)
    : m_head(declared), m_declared(declared), m_holding(std::move(holding))
{
}

void ContentLook::feed(const char *data, size_t size)
{
    // While undecided, the head buffers the bytes. Once it decides, decide() copies the buffered
    // head into the holder first, and only the untaken rest of this chunk follows, so bytes stay
    // in file order.
    if (!m_head.decided()) {
        const size_t taken = m_head.take(data, size);
        if (!m_head.decided())
            return;
        decide();
        data += taken;
        size -= taken;
    }
    if (m_held && size > 0)
        m_held->add(data, size);
}

void ContentLook::end()
{
    if (m_head.decided())
        return;
    m_head.end();
    decide();
}

void ContentLook::decide()
{
    // Without a match, or with Holding.shared null, nothing is held and later chunks are dropped
    // here.
    if (!m_head.archive() || !m_holding.shared)
        return;
    m_held = std::make_unique<InnerBytes>(*m_holding.shared, m_holding.targetFolder, m_declared,
                                          m_holding.chargeBudget, m_holding.crcKnown ? &m_holding.crc : nullptr);
    m_held->add(m_head.bytes().data(), m_head.bytes().size());
}

InnerBytes::InnerBytes(NestShared &shared, const std::string &targetFolder, uint64_t expected, bool chargeBudget,
                       const uint32_t *knownCrc)
    : m_shared(shared), m_charge(chargeBudget), m_computeCrc(!knownCrc), m_crc(knownCrc ? *knownCrc : 0)
{
    // A declared size over the remaining budget is refused before any file is opened.
    if (m_charge && expected != UINT64_MAX && expected > m_shared.budgetLeft) {
        m_overBudget = true;
        return;
    }
    // Memory while the inner archives held at once stay small; a large one
    // (or one of unknown size) goes to the target's file system, unlinked
    // from the start so that nothing is left behind whatever happens.
    if (expected != UINT64_MAX && m_shared.inMemory + expected <= kInMemory) {
        // Example: inMemory at 60 MiB and an 8 MiB archive gives 68 MiB, which is over kInMemory,
        // so it goes to an O_TMPFILE in the target folder.
        m_fd = memfd_create("quillfern-inner", MFD_CLOEXEC);
        m_memory = m_fd >= 0;
    }
    if (m_fd < 0)
        m_fd = ::open(targetFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        m_failed = true;
}

InnerBytes::~InnerBytes()
{
    // Gives back to the shared counter exactly what add() counted for this object.
    if (m_memory)
        m_shared.inMemory -= m_size;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InnerBytes::add(const char *data, size_t size)
{
    if (!usable())
        return false;
    if (m_charge) {
        // The budget is checked and charged before the write. A chunk larger than what is left is
        // refused whole.
        if (size > m_shared.budgetLeft) {
            m_overBudget = true;
            return false;
        }
        m_shared.budgetLeft -= size;
    }
    if (!writeAll(m_fd, data, size)) {
        m_failed = true;
        return false;
    }
    m_size += size;
    if (m_memory)
        m_shared.inMemory += size;
    // Computed only over bytes actually written, and only when no CRC was given.
    if (m_computeCrc)
        m_crc = uint32_t(crc32_z(m_crc, reinterpret_cast<const Bytef *>(data), size));
    return true;
}
