/*
 * Reads the central directory straight from the file, without libzip, to find the span each entry
 * claims, and flags entries whose span starts inside an earlier one's. readZipLayout returns with
 * parsed false in several cases: the end record was not found, its count differs from entryCount,
 * the directory exceeds 512 MiB, it cannot be read whole, or a record is cut short or lacks its
 * signature.
 */
#include "ZipLayout.h"

#include "EndRecord.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Range {
    uint64_t start;
    uint64_t end;
    size_t index;
};

} // namespace

ZipLayout readZipLayout(int fd, const EndRecord &end, uint64_t entryCount)
{
    ZipLayout layout;
    layout.fileSize = end.fileSize;
    if (!end.found || end.entries != entryCount || end.dirSize > 512u * 1024 * 1024)
        return layout;
    std::vector<unsigned char> cd(end.dirSize);
    std::vector<Range> ranges;
    ranges.reserve(entryCount);
    layout.entries.reserve(entryCount);
    if (!readAt(fd, end.dirOffset, cd.data(), cd.size()))
        return layout;

    // delta shifts declared offsets by the bytes prepended before the archive, so ranges are
    // compared as file positions, while entries keep the declared offset.
    const uint64_t delta = end.prepended();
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
            // A field running past the extra block stops the scan, and the sizes stay as the
            // header gave them.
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
        layout.entries.push_back({local, compressed});
        // Every entry occupies at least its 30-byte local header and its
        // compressed data; the next entry cannot start inside that span.
        const uint64_t start = local + delta;
        const uint64_t end = start + 30 + compressed;
        // An end that wraps past 2^64 becomes UINT64_MAX, so a huge compressed size still covers
        // everything after its start.
        ranges.push_back({start, end < start ? UINT64_MAX : end, index});
        pos += 46 + nameLen + extraLen + commentLen;
    }

    // Ranges are sorted by start, and equal starts keep their directory order. An entry overlaps
    // when it starts before the furthest end seen so far. Example: with [0,100) and [50,80), the
    // second starts at 50 < 100 and is marked, while one starting at 100 is not.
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
