#include "InnerArchive.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool at(const unsigned char *head, size_t size, size_t offset, const char *magic, size_t length)
{
    return offset + length <= size && std::memcmp(head + offset, magic, length) == 0;
}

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
    if (size < 6 && !at(head, size, 0, "\x1F\x8B", 2))
        return false;
    return at(head, size, 0, "7z\xBC\xAF\x27\x1C", 6) || at(head, size, 0, "Rar!\x1A\x07", 6)
           || at(head, size, 0, "\x1F\x8B", 2) || at(head, size, 0, "\xFD" "7zXZ", 5)
           || at(head, size, 0, "BZh", 3) || at(head, size, 0, "\x28\xB5\x2F\xFD", 4)
           || at(head, size, 0, "\x04\x22\x4D\x18", 4) || at(head, size, 0, "LZIP", 4)
           || at(head, size, 0, "\x5D\0\0", 3) || at(head, size, 0, "\x1F\x9D", 2)
           || at(head, size, 0, "xar!", 4) || at(head, size, 0, "MSCF", 4)
           || at(head, size, 0, "!<arch>\n", 8) || at(head, size, 0, "07070", 5)
           || at(head, size, 257, "ustar", 5);
}

bool startsLikeArchive(const unsigned char *head, size_t size)
{
    return at(head, size, 0, "PK\x03\x04", 4) || at(head, size, 0, "PK\x05\x06", 4)
           || at(head, size, 0, "PK\x07\x08", 4) || startsLikeOtherArchive(head, size);
}

InnerBytes::InnerBytes(NestShared &shared, const std::string &targetFolder, uint64_t expected, bool chargeBudget,
                       const uint32_t *knownCrc)
    : m_shared(shared), m_charge(chargeBudget), m_computeCrc(!knownCrc), m_crc(knownCrc ? *knownCrc : 0)
{
    if (m_charge && expected != UINT64_MAX && expected > m_shared.budgetLeft) {
        m_overBudget = true;
        return;
    }
    // Memory while the inner archives held at once stay small; a large one
    // (or one of unknown size) goes to the target's file system, unlinked
    // from the start so that nothing is left behind whatever happens.
    if (expected != UINT64_MAX && m_shared.inMemory + expected <= kInMemory) {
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
    if (m_computeCrc)
        m_crc = uint32_t(crc32_z(m_crc, reinterpret_cast<const Bytef *>(data), size));
    return true;
}
