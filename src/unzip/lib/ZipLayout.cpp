#include "ZipLayout.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }
uint64_t le64(const unsigned char *p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

bool readAt(int fd, uint64_t offset, void *buffer, size_t size)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

struct Directory {
    uint64_t offset = 0;   // where the central directory really starts
    uint64_t size = 0;
    uint64_t entries = 0;
    uint64_t declaredOffset = 0;
};

bool findDirectory(int fd, uint64_t fileSize, Directory &dir)
{
    const uint64_t tailSize = std::min<uint64_t>(fileSize, 65535 + 22);
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < 22 || !readAt(fd, fileSize - tailSize, tail.data(), tailSize))
        return false;
    for (int64_t i = int64_t(tailSize) - 22; i >= 0; --i) {
        const unsigned char *e = tail.data() + i;
        if (le32(e) != 0x06054b50)
            continue;
        const uint64_t eocdPos = fileSize - tailSize + uint64_t(i);
        dir.entries = le16(e + 10);
        dir.size = le32(e + 12);
        dir.declaredOffset = le32(e + 16);
        uint64_t end = eocdPos;
        if (dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF || dir.declaredOffset == 0xFFFFFFFF) {
            unsigned char locator[20];
            unsigned char record[56];
            if (eocdPos < 20 || !readAt(fd, eocdPos - 20, locator, 20) || le32(locator) != 0x07064b50)
                return false;
            uint64_t recordPos = le64(locator + 8);
            if (recordPos + 56 > fileSize || !readAt(fd, recordPos, record, 56) || le32(record) != 0x06064b50) {
                // Data in front shifts every offset: the record usually sits
                // right before its locator.
                if (eocdPos < 20 + 56)
                    return false;
                recordPos = eocdPos - 20 - 56;
                if (!readAt(fd, recordPos, record, 56) || le32(record) != 0x06064b50)
                    return false;
            }
            dir.entries = le64(record + 32);
            dir.size = le64(record + 40);
            dir.declaredOffset = le64(record + 48);
            end = recordPos;
        }
        if (dir.size > end)
            return false;
        dir.offset = end - dir.size;  // right even with data prepended to the archive
        return true;
    }
    return false;
}

struct Range {
    uint64_t start;
    uint64_t end;
    size_t index;
};

} // namespace

ZipLayout readZipLayout(const std::string &archivePath, uint64_t entryCount)
{
    ZipLayout layout;
    const int fd = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return layout;
    struct stat st {};
    Directory dir;
    std::vector<unsigned char> cd;
    std::vector<Range> ranges;
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        layout.fileSize = uint64_t(st.st_size);
        ok = findDirectory(fd, layout.fileSize, dir) && dir.entries == entryCount
             && dir.size <= 512u * 1024 * 1024;
    }
    if (ok) {
        cd.resize(dir.size);
        ok = readAt(fd, dir.offset, cd.data(), cd.size());
    }
    close(fd);
    if (!ok)
        return layout;

    const uint64_t delta = dir.offset - std::min(dir.offset, dir.declaredOffset);
    size_t pos = 0;
    for (size_t index = 0; index < entryCount; ++index) {
        if (pos + 46 > cd.size() || le32(&cd[pos]) != 0x02014b50)
            return layout;
        const unsigned char *h = &cd[pos];
        uint64_t compressed = le32(h + 20);
        uint64_t size = le32(h + 24);
        const size_t nameLen = le16(h + 28);
        const size_t extraLen = le16(h + 30);
        const size_t commentLen = le16(h + 32);
        uint64_t local = le32(h + 42);
        if (pos + 46 + nameLen + extraLen + commentLen > cd.size())
            return layout;
        // zip64 extra field: only the values that overflowed are present, in this order.
        const unsigned char *x = h + 46 + nameLen;
        const unsigned char *xEnd = x + extraLen;
        while (x + 4 <= xEnd) {
            const uint16_t id = le16(x);
            const uint16_t len = le16(x + 2);
            const unsigned char *v = x + 4;
            if (v + len > xEnd)
                break;
            if (id == 0x0001) {
                const unsigned char *f = v;
                if (size == 0xFFFFFFFF && f + 8 <= v + len) { size = le64(f); f += 8; }
                if (compressed == 0xFFFFFFFF && f + 8 <= v + len) { compressed = le64(f); f += 8; }
                if (local == 0xFFFFFFFF && f + 8 <= v + len) { local = le64(f); f += 8; }
            }
            x = v + len;
        }
        const char *rawName = reinterpret_cast<const char *>(h + 46);
        if (const void *nul = std::memchr(rawName, 0, nameLen))
            layout.namesCutAtNul.emplace(index, std::string(rawName, static_cast<const char *>(nul)));
        layout.totalCompressed += compressed;
        // Every entry occupies at least its 30-byte local header and its
        // compressed data; the next entry cannot start inside that span.
        const uint64_t start = local + delta;
        const uint64_t end = start + 30 + compressed;
        ranges.push_back({start, end < start ? UINT64_MAX : end, index});
        pos += 46 + nameLen + extraLen + commentLen;
    }

    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const Range &a, const Range &b) { return a.start < b.start; });
    layout.overlapping.assign(entryCount, 0);
    uint64_t reached = 0;
    for (const Range &r : ranges) {
        if (r.start < reached)
            layout.overlapping[r.index] = 1;
        reached = std::max(reached, r.end);
    }
    layout.parsed = true;
    return layout;
}

uint64_t prependedBytes(const std::string &archivePath)
{
    const int fd = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    Directory dir;
    const bool found = fstat(fd, &st) == 0 && findDirectory(fd, uint64_t(st.st_size), dir);
    close(fd);
    return found && dir.offset > dir.declaredOffset ? dir.offset - dir.declaredOffset : 0;
}
