#pragma once
// The target folder of one run. Folders below it are created and opened
// one component at a time relative to their parent's descriptor, never
// following a symbolic link, so nothing an archive names can lead outside.
// Open folders are remembered for the run (not the levels passed on the
// way); every folder is known by its parent and its name, so finding the
// deepest open ancestor of an entry costs one short lookup per level.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TargetTree {
public:
    TargetTree() = default;
    ~TargetTree();
    TargetTree(const TargetTree &) = delete;
    TargetTree &operator=(const TargetTree &) = delete;

    // Creates the target folder (and its missing parents) and opens it. A
    // target that is itself a symbolic link is refused. Returns false with errno set.
    bool open(const std::string &root);

    // The descriptor of the folder made of the first `count` parts, created
    // when missing; -1 with errno set when a part exists as something other
    // than a real folder (a file, a symbolic link).
    int folder(const std::vector<std::string> &parts, size_t count);

    // Free bytes left for us on the target's file system after `extra` more
    // bytes, compared with the reserve we never fill.
    bool roomFor(int fd, uint64_t extra);
    // The same for a new file of `size` bytes, looking at the file system
    // only every so many files or bytes, and at once for a big file.
    bool roomForFile(int fd, uint64_t size);

    const std::string &root() const { return m_root; }

private:
    void closeCached();
    // The folder `name` below folder `parent` (0: the target), made known
    // when it was not; `met`: it was known before.
    size_t childOf(size_t parent, const std::string &name, bool &met);

    std::string m_root;
    int m_rootFd = -1;
    // Every folder an entry named: parent index and name -> its index.
    std::unordered_map<std::string, size_t> m_children;
    std::vector<int> m_fds{-1};        // by folder index: open descriptor or -1
    std::vector<size_t> m_cached;      // the folders holding one
    bool m_known = false;        // m_spare holds the last reading
    uint64_t m_spare = 0;        // free bytes above the reserve, last seen
    uint64_t m_usedSinceCheck = 0;
    uint64_t m_filesSinceCheck = 0;
};

// The reserve: the smaller of 5% of the file system and 1 GiB.
uint64_t freeSpaceReserve(uint64_t fileSystemBytes);
