#include "EndRecord.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }
uint64_t le64(const unsigned char *p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

bool readAt(int fd, uint64_t offset, void *buffer, size_t size)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kLocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr int kMaxCandidates = 1024;  // a tail full of signatures costs no more than this

bool signatureAt(int fd, uint64_t offset, uint32_t signature)
{
    unsigned char bytes[4];
    return readAt(fd, offset, bytes, 4) && le32(bytes) == signature;
}

// Reads the candidate at `position`; false when its sizes cannot be known.
// `located` tells whether its central directory starts where it says.
bool readCandidate(int fd, uint64_t fileSize, const unsigned char *e, uint64_t position,
                   EndRecord &r, bool &located)
{
    r = EndRecord();
    r.fileSize = fileSize;
    r.position = position;
    r.commentLength = le16(e + 20);
    r.multiDisk = le16(e + 4) != 0 || le16(e + 6) != 0;
    r.entries = le16(e + 10);
    r.dirSize = le32(e + 12);
    r.declaredOffset = le32(e + 16);
    const bool saturated = r.entries == 0xFFFF || r.dirSize == 0xFFFFFFFF || r.declaredOffset == 0xFFFFFFFF;
    uint64_t end = position;
    unsigned char locator[kLocatorSize];
    if (position >= kLocatorSize && readAt(fd, position - kLocatorSize, locator, kLocatorSize)
        && le32(locator) == kLocatorSignature) {
        uint64_t recordPos = le64(locator + 8);
        unsigned char record[kZip64EndSize];
        bool haveRecord = recordPos <= fileSize - std::min<uint64_t>(fileSize, kZip64EndSize)
                          && readAt(fd, recordPos, record, kZip64EndSize) && le32(record) == kZip64EndSignature;
        if (!haveRecord && position >= kLocatorSize + kZip64EndSize) {
            // Data in front shifts every offset: the record usually sits
            // right before its locator.
            recordPos = position - kLocatorSize - kZip64EndSize;
            haveRecord = readAt(fd, recordPos, record, kZip64EndSize) && le32(record) == kZip64EndSignature;
        }
        if (haveRecord) {
            r.zip64 = true;
            r.zip64Locator = position - kLocatorSize;
            r.zip64Record = recordPos;
            r.multiDisk = r.multiDisk || le32(locator + 4) != 0 || le32(locator + 16) > 1
                          || le32(record + 16) != 0 || le32(record + 20) != 0;
            r.entries = le64(record + 32);
            r.dirSize = le64(record + 40);
            r.declaredOffset = le64(record + 48);
            end = recordPos;
        } else if (saturated) {
            return false;
        } else {
            // Nothing needs a zip64 record and none is there: these bytes
            // are the end of the last name, not a locator.
            r.fakeLocator = true;
        }
    } else if (saturated) {
        return false;
    }
    if (r.dirSize > end)
        return false;
    r.dirOffset = end - r.dirSize;  // right even with data prepended to the archive
    r.found = true;
    located = (r.entries == 0 && r.dirSize == 0) || signatureAt(fd, r.dirOffset, kCentralSignature);
    return true;
}

} // namespace

EndRecord findEndRecord(int fd, uint64_t fileSize)
{
    const uint64_t tailSize = std::min<uint64_t>(fileSize, 65535 + kEndSize);
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < kEndSize || !readAt(fd, fileSize - tailSize, tail.data(), tailSize))
        return EndRecord();
    EndRecord located;     // the last one whose central directory is there
    EndRecord first;       // the last signature at all
    bool haveFirst = false;
    EndRecord chosen;
    int candidates = 0;
    for (int64_t i = int64_t(tailSize) - int64_t(kEndSize); i >= 0 && candidates < kMaxCandidates; --i) {
        const unsigned char *e = tail.data() + i;
        if (le32(e) != kEndSignature)
            continue;
        const uint64_t position = fileSize - tailSize + uint64_t(i);
        EndRecord candidate;
        bool isLocated = false;
        const bool usable = readCandidate(fd, fileSize, e, position, candidate, isLocated);
        if (!haveFirst) {
            haveFirst = true;
            if (!usable)
                return EndRecord();  // as before: the last record decides
            first = candidate;
        }
        ++candidates;
        if (!usable || !isLocated)
            continue;
        if (position + kEndSize + candidate.commentLength == fileSize) {
            chosen = candidate;
            break;
        }
        if (!located.found)
            located = candidate;
    }
    if (!chosen.found)
        chosen = located.found ? located : first;
    // Look-alikes inside its comment (which lies inside the tail).
    const uint64_t tailStart = fileSize - tailSize;
    const uint64_t commentEnd = std::min<uint64_t>(fileSize, chosen.position + kEndSize + chosen.commentLength);
    for (uint64_t at = chosen.position + kEndSize; chosen.found && at + 4 <= commentEnd; ++at) {
        if (le32(tail.data() + (at - tailStart)) == kEndSignature)
            chosen.signaturesInComment.push_back(at);
    }
    return chosen;
}

ViewPlan viewPlanFor(const EndRecord &end)
{
    ViewPlan plan;
    if (!end.found)
        return plan;
    plan.start = end.prepended();
    auto overlay = [&](uint64_t offset, std::string bytes) {
        plan.patches.push_back({offset, std::move(bytes), false});
    };
    auto le = [](uint64_t value, size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(value >> (8 * i));
        return bytes;
    };
    if (end.multiDisk) {
        // Read it as if every part were concatenated into this one.
        const uint64_t total16 = std::min<uint64_t>(end.entries, 0xFFFF);
        if (end.zip64) {
            overlay(end.zip64Record + 16, le(0, 8) + le(end.entries, 8));  // disks 0, entries here = all
            overlay(end.zip64Locator + 4, le(0, 4));                       // the record is on disk 0
            overlay(end.zip64Locator + 16, le(1, 4));                      // one disk in all
            overlay(end.position + 4, le(0, 4) + le(total16, 2));
        } else {
            overlay(end.position + 4, le(0, 4) + le(total16, 2));
        }
    }
    if (end.fakeLocator) {
        // Twenty bytes of padding between the central directory and the end
        // record keep libzip from reading the name's tail as a locator.
        plan.patches.push_back({end.position, std::string(kLocatorSize, '\0'), true});
    }
    for (uint64_t at : end.signaturesInComment) {
        if (at >= plan.start)
            overlay(at, std::string("PK\0\0", 4));
    }
    // Keep only what lies behind the part left out, in order, apart.
    std::stable_sort(plan.patches.begin(), plan.patches.end(),
                     [](const ViewPatch &a, const ViewPatch &b) { return a.offset < b.offset; });
    uint64_t reached = plan.start;
    std::vector<ViewPatch> kept;
    for (ViewPatch &p : plan.patches) {
        if (p.offset < reached)
            continue;
        reached = p.insert ? p.offset : p.offset + p.bytes.size();
        kept.push_back(std::move(p));
    }
    plan.patches = std::move(kept);
    return plan;
}
