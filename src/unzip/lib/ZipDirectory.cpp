#include "ZipDirectory.h"

#include "ArchiveView.h"
#include "LocalRecovery.h"
#include "ZipFormat.h"
#include "ZipNames.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

using namespace zipformat;

time_t dosTimeToUnix(uint16_t time, uint16_t date)
{
    // Most entries of an archive share a time or two: mktime once for each.
    thread_local uint32_t lastKey = 0;
    thread_local time_t lastValue = 0;
    const uint32_t key = (uint32_t(date) << 16) | time;
    if (key == lastKey && key != 0)
        return lastValue;
    struct tm tm {};
    tm.tm_isdst = -1;
    tm.tm_year = ((date >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = (time >> 11) & 31;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time << 1) & 62;
    lastKey = key;
    lastValue = mktime(&tm);
    return lastValue;
}

void readEntryEncryption(ZipEntry &e, const unsigned char *extra, size_t extraLength)
{
    e.compMethod = e.method;
    if (e.flags & kFlagEncrypted)
        e.encryption = (e.flags & kFlagStrongEncryption) ? ZIP_EM_UNKNOWN : ZIP_EM_TRAD_PKWARE;
    if (e.method != kMethodWinZipAes)
        return;
    size_t size = 0;
    const unsigned char *aes = findExtra(extra, extraLength, kExtraWinZipAes, size);
    if (!aes || size < 7 || aes[2] != 'A' || aes[3] != 'E' || aes[4] < 1 || aes[4] > 3) {
        e.encryption = ZIP_EM_UNKNOWN;  // AES without its field: nothing can read it
        return;
    }
    static const uint16_t strengths[] = {ZIP_EM_AES_128, ZIP_EM_AES_192, ZIP_EM_AES_256};
    e.encryption = strengths[aes[4] - 1];
    e.compMethod = le16(aes + 5);
    std::memcpy(e.aesField, aes, ZipEntry::kAesFieldSize);
    e.hasAesField = true;
}

namespace {

constexpr uint64_t kSmallEntry = 32 * 1024;

// The values a zip64 extra field holds: only those saturated in the
// header, in this order.
void readZip64(const unsigned char *extra, size_t extraLength, uint64_t &size, uint64_t &compressed,
               uint64_t *offset)
{
    size_t length = 0;
    const unsigned char *f = findExtra(extra, extraLength, kExtraZip64, length);
    if (!f)
        return;
    const unsigned char *end = f + length;
    if (size == kSaturated32 && f + 8 <= end) { size = le64(f); f += 8; }
    if (compressed == kSaturated32 && f + 8 <= end) { compressed = le64(f); f += 8; }
    if (offset && *offset == kSaturated32 && f + 8 <= end) { *offset = le64(f); }
}

// Central records from the directory's start, as many as the end record
// claims and the file holds.
void readCentral(ArchiveView &view, ZipDirectory &dir)
{
    const EndRecord &end = dir.end;
    const uint64_t from = end.dirOffset;
    const uint64_t to = std::max(from, end.directoryEnd());
    const uint64_t delta = end.prepended();
    std::vector<unsigned char> cd(size_t(std::min<uint64_t>(to - from, 1ull << 30)));
    if (!cd.empty() && !view.read(from, reinterpret_cast<char *>(cd.data()), cd.size()))
        cd.clear();
    dir.entries.reserve(size_t(std::min<uint64_t>(end.entries, cd.size() / central::kSize)));
    // Records beyond the count are read as long as the directory's size
    // holds them: an end record that counts too few loses no entry. When
    // that size is wrong, only the count is there to go by.
    const size_t extent = end.sizeWrong ? 0 : cd.size();
    size_t pos = 0;
    for (uint64_t index = 0; index < end.entries || pos < extent; ++index) {
        if (pos + central::kSize > cd.size() || le32(&cd[pos]) != kCentralSignature)
            break;
        const unsigned char *h = &cd[pos];
        const size_t nameLength = le16(h + central::kNameLength);
        const size_t extraLength = le16(h + central::kExtraLength);
        const size_t commentLength = le16(h + central::kCommentLength);
        if (pos + central::kSize + nameLength + extraLength + commentLength > cd.size())
            break;
        const unsigned char *name = h + central::kSize;
        const unsigned char *extra = name + nameLength;
        ZipEntry e;
        e.madeBy = le16(h + central::kMadeBy);
        e.flags = le16(h + central::kFlags);
        e.method = le16(h + central::kMethod);
        e.dosTime = le32(h + central::kTime);
        e.crc = le32(h + central::kCrc);
        e.compressed = le32(h + central::kCompressed);
        e.size = le32(h + central::kSize32);
        e.external = le32(h + central::kExternal);
        e.disk = le16(h + central::kDisk);
        uint64_t local = le32(h + central::kLocalOffset);
        readZip64(extra, extraLength, e.size, e.compressed, &local);
        e.localOffset = local + delta;
        e.mtime = dosTimeToUnix(uint16_t(e.dosTime), uint16_t(e.dosTime >> 16));
        e.name = entryNameText(name, nameLength, e.flags & kFlagUtf8, extra, extraLength, e.nameForm);
        if (e.name.size() != nameLength || std::memcmp(e.name.data(), name, nameLength) != 0)
            dir.storedNames.emplace_back(dir.entries.size(), std::string(reinterpret_cast<const char *>(name), nameLength));
        readEntryEncryption(e, extra, extraLength);
        dir.entries.push_back(std::move(e));
        pos += central::kSize + nameLength + extraLength + commentLength;
    }
}

// Whether the local header h can be e's: the same method and, where the
// header holds one, the same CRC.
bool sameEntry(const ZipEntry &e, const unsigned char *h)
{
    const uint32_t crc = le32(h + local::kCrc);
    const bool crcHere = !(le16(h + local::kFlags) & kFlagDescriptor) && crc != 0;
    return le16(h + local::kMethod) == e.method && (!crcHere || crc == e.crc);
}

// Finds each entry's local header and data; then marks entries whose data
// starts inside an earlier entry's. Only data that is really there can
// overlap: an entry whose local header is missing overlaps nothing.
void placeEntries(ArchiveView &view, int fd, ZipDirectory &dir, uint64_t fileSize)
{
    struct Range {
        uint64_t start, end;
        size_t index;
    };
    std::vector<Range> ranges;
    ranges.reserve(dir.entries.size());
    for (size_t i = 0; i < dir.entries.size(); ++i) {
        ZipEntry &e = dir.entries[i];
        unsigned char h[local::kSize];
        // A small entry's header comes through the view's block, which then
        // holds the next headers too; behind a big one nothing else would
        // be read from that block, so only the header is read.
        const bool small = e.compressed < kSmallEntry;
        if (e.localOffset > fileSize || fileSize - e.localOffset < local::kSize
            || !(small ? view.read(e.localOffset, reinterpret_cast<char *>(h), sizeof h)
                       : readAt(fd, e.localOffset, h, sizeof h))
            || le32(h) != kLocalSignature)
            continue;
        // An entry of another part of a split archive points into that
        // part; a local header at its offset here is another entry's.
        if (dir.end.multiDisk && e.disk != dir.end.disk && !sameEntry(e, h))
            continue;
        e.localHeaderFound = true;
        e.dataOffset = e.localOffset + local::kSize + le16(h + local::kNameLength) + le16(h + local::kExtraLength);
        const uint64_t end = std::min(fileSize, e.dataOffset + std::min(e.compressed, fileSize));
        ranges.push_back({e.localOffset, std::max(end, e.localOffset + local::kSize), i});
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    uint64_t reached = 0;
    for (const Range &r : ranges) {
        if (r.start < reached)
            dir.entries[r.index].overlapping = true;
        reached = std::max(reached, r.end);
    }
}

} // namespace

const std::string &ZipDirectory::storedName(size_t index) const
{
    const auto at = std::lower_bound(storedNames.begin(), storedNames.end(), index,
                                     [](const std::pair<size_t, std::string> &p, size_t i) { return p.first < i; });
    return at != storedNames.end() && at->first == index ? at->second : entries[index].name;
}

ZipDirectory readZipDirectory(ArchiveView &view, int fd, uint64_t fileSize)
{
    ZipDirectory dir;
    dir.end = findEndRecord(fd, fileSize);
    if (dir.end.found) {
        const EndRecord &end = dir.end;
        dir.claimedEntries = end.entries;
        dir.hasComment = end.commentLength > 0;
        dir.commentTruncated = end.position + end::kSize + end.commentLength > fileSize;
        dir.directoryElsewhere = end.sizeWrong;
        if (end.located)
            readCentral(view, dir);
        if (!dir.entries.empty() || end.entries == 0)
            dir.source = ZipDirectory::Source::CentralDirectory;
    }
    if (dir.source == ZipDirectory::Source::None) {
        // No central directory to go by: what the local headers still hold.
        dir.entries.clear();
        dir.storedNames.clear();
        if (recoverFromLocalHeaders(view, fileSize, dir.entries, dir.recoveryCut) && !dir.entries.empty())
            dir.source = ZipDirectory::Source::LocalHeaders;
    }
    placeEntries(view, fd, dir, fileSize);
    return dir;
}
