#include "TargetTree.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxCachedFolders = 256;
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
    for (auto &folder : m_folders)
        ::close(folder.second);
    m_folders.clear();
}

bool TargetTree::open(const std::string &root)
{
    m_root = root;
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
    if (m_root.empty())
        m_root = ".";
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
    std::string key;
    int parent = m_rootFd;
    size_t first = 0;
    // Start from the deepest folder already open.
    for (size_t n = count; n > 0; --n) {
        std::string prefix;
        for (size_t i = 0; i < n; ++i) {
            if (i)
                prefix += '/';
            prefix += parts[i];
        }
        auto it = m_folders.find(prefix);
        if (it != m_folders.end()) {
            if (n == count)
                return it->second;
            parent = it->second;
            first = n;
            key = prefix;
            break;
        }
    }
    if (m_folders.size() + (count - first) > kMaxCachedFolders) {
        if (parent != m_rootFd) {
            // keep only what we still need below
            const int kept = dup(parent);
            closeCached();
            if (kept < 0)
                return -1;
            m_folders.emplace(key, kept);
            parent = kept;
        } else {
            closeCached();
        }
    }
    for (size_t i = first; i < count; ++i) {
        const int fd = openOrCreateBelow(parent, parts[i]);
        if (fd < 0)
            return -1;
        if (!key.empty())
            key += '/';
        key += parts[i];
        m_folders.emplace(key, fd);
        parent = fd;
    }
    return parent;
}

bool TargetTree::roomFor(int fd, uint64_t extra) const
{
    struct statvfs vfs {};
    if (fstatvfs(fd, &vfs) != 0)
        return true;  // unknown: let the writes themselves fail
    const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    const uint64_t total = uint64_t(vfs.f_blocks) * unit;
    const uint64_t available = uint64_t(vfs.f_bavail) * unit;
    const uint64_t reserve = freeSpaceReserve(total);
    return available >= reserve && available - reserve >= extra;
}
