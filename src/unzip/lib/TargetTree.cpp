#include "TargetTree.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxCachedFolders = 256;
// Between two looks at the free space: at most this many files, none of
// them big, and no more than the spare room last seen.
constexpr uint64_t kFilesBetweenChecks = 1000;
constexpr uint64_t kCheckAtOnceFrom = 1u << 20;
constexpr uint64_t kPerFileCost = 4096;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int openOrCreateBelow(int parent, const std::string &name)
{
    int fd = openat(parent, name.c_str(), kFolderFlags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
        return -1;
    return openat(parent, name.c_str(), kFolderFlags);
}

// The same for a folder this run has not met yet: most likely missing, so
// it is made first (in an empty target, one call fewer per folder).
int createOrOpenBelow(int parent, const std::string &name)
{
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
        return -1;
    return openat(parent, name.c_str(), kFolderFlags);
}

} // namespace

uint64_t freeSpaceReserve(uint64_t fileSystemBytes)
{
    // Tests set a reserve of their own to exercise the disk-full path.
    if (const char *forced = std::getenv("QF_UNZIP32_RESERVE_BYTES"))
        return std::strtoull(forced, nullptr, 10);
    const uint64_t fivePercent = fileSystemBytes / 20;
    const uint64_t oneGiB = uint64_t(1) << 30;
    return fivePercent < oneGiB ? fivePercent : oneGiB;
}

TargetTree::~TargetTree()
{
    closeCached();
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

void TargetTree::closeCached()
{
    for (size_t index : m_cached) {
        ::close(m_fds[index]);
        m_fds[index] = -1;
    }
    m_cached.clear();
}

size_t TargetTree::childOf(size_t parent, const std::string &name, bool &met)
{
    std::string key(reinterpret_cast<const char *>(&parent), sizeof parent);
    key += name;
    const auto found = m_children.emplace(std::move(key), m_fds.size());
    met = !found.second;
    if (found.second)
        m_fds.push_back(-1);
    return found.first->second;
}

bool TargetTree::open(const std::string &root)
{
    m_root = root;
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
    if (m_root.empty())
        m_root = ".";
    // Usually there already (a listing's scratch folder).
    m_rootFd = ::open(m_root.c_str(), kFolderFlags);
    if (m_rootFd >= 0)
        return true;
    // The caller's own path: create what is missing like mkdir -p.
    for (size_t slash = m_root.find('/', 1); ; slash = m_root.find('/', slash + 1)) {
        const std::string prefix = m_root.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    m_rootFd = ::open(m_root.c_str(), kFolderFlags);
    return m_rootFd >= 0;
}

int TargetTree::folder(const std::vector<std::string> &parts, size_t count)
{
    if (count == 0)
        return m_rootFd;
    // Start from the deepest ancestor already open (most often the parent).
    size_t index = 0;
    int parent = m_rootFd;
    size_t first = 0;
    size_t firstNew = count;  // from here down, folders this run never met
    for (size_t i = 0; i < count; ++i) {
        bool met = false;
        index = childOf(index, parts[i], met);
        if (!met && firstNew == count)
            firstNew = i;
        if (m_fds[index] >= 0) {
            parent = m_fds[index];
            first = i + 1;
        }
    }
    if (first == count)
        return parent;
    // Only the folder asked for stays open: a level passed on the way is
    // closed as soon as the next one is open, so depth costs no descriptors.
    int fd = parent;
    for (size_t i = first; i < count; ++i) {
        const int next = i >= firstNew ? createOrOpenBelow(fd, parts[i]) : openOrCreateBelow(fd, parts[i]);
        const int saved = errno;
        if (fd != parent)
            ::close(fd);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        fd = next;
    }
    if (m_cached.size() >= kMaxCachedFolders)
        closeCached();
    m_fds[index] = fd;
    m_cached.push_back(index);
    return fd;
}

bool TargetTree::roomFor(int fd, uint64_t extra)
{
    struct statvfs vfs {};
    if (fstatvfs(fd, &vfs) != 0) {
        m_known = false;
        return true;  // unknown: let the writes themselves fail
    }
    const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    const uint64_t total = uint64_t(vfs.f_blocks) * unit;
    const uint64_t available = uint64_t(vfs.f_bavail) * unit;
    const uint64_t reserve = freeSpaceReserve(total);
    m_known = true;
    m_spare = available >= reserve ? available - reserve : 0;
    m_usedSinceCheck = 0;
    m_filesSinceCheck = 0;
    return available >= reserve && available - reserve >= extra;
}

bool TargetTree::roomForFile(int fd, uint64_t size)
{
    // Each file costs at least a block of its own besides its bytes.
    const uint64_t cost = size + kPerFileCost;
    if (m_known && m_filesSinceCheck < kFilesBetweenChecks && size < kCheckAtOnceFrom
        && m_usedSinceCheck + cost <= m_spare) {
        m_usedSinceCheck += cost;
        ++m_filesSinceCheck;
        return true;
    }
    if (!roomFor(fd, size))
        return false;
    m_usedSinceCheck = cost;
    m_filesSinceCheck = 1;
    return true;
}
