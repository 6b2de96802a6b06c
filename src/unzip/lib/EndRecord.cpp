#include "EndRecord.h"

#include "ZipFormat.h"

#include <algorithm>

using namespace zipformat;

namespace {

constexpr int kMaxCandidates = 1024;  // a tail full of signatures costs no more than this

bool signatureAt(int fd, uint64_t offset, uint32_t signature)
{
    unsigned char bytes[4];
    return readAt(fd, offset, bytes, 4) && le32(bytes) == signature;
}

// Where the central directory of `r` starts: right below the end records
// when its size fits (which also finds it behind prepended data), else
// where the record says. False when it is in neither place.
void locateDirectory(int fd, EndRecord &r)
{
    const uint64_t end = r.directoryEnd();
    if (r.entries == 0 && r.dirSize == 0) {
        r.dirOffset = end;
        r.located = true;
        return;
    }
    if (r.dirSize <= end && signatureAt(fd, end - r.dirSize, kCentralSignature)) {
        r.dirOffset = end - r.dirSize;
        r.located = true;
        return;
    }
    // The record's size is wrong (it claims more than there is, or less):
    // the directory may still be where the record says it starts.
    if (r.declaredOffset < end && signatureAt(fd, r.declaredOffset, kCentralSignature)) {
        r.dirOffset = r.declaredOffset;
        r.sizeWrong = true;
        r.located = true;
        return;
    }
    r.dirOffset = r.dirSize <= end ? end - r.dirSize : r.declaredOffset;
}

// Reads the candidate at `position`; false when its sizes cannot be known
// (they overflow 32 bits and no zip64 record is there).
bool readCandidate(int fd, uint64_t fileSize, const unsigned char *e, uint64_t position, EndRecord &r)
{
    r = EndRecord();
    r.fileSize = fileSize;
    r.position = position;
    r.commentLength = le16(e + end::kCommentLength);
    r.multiDisk = le16(e + end::kDisk) != 0 || le16(e + end::kDirDisk) != 0;
    r.disk = le16(e + end::kDisk);
    r.entries = le16(e + end::kEntries);
    r.dirSize = le32(e + end::kDirSize);
    r.declaredOffset = le32(e + end::kDirOffset);
    const bool saturated = r.entries == kSaturated16 || r.dirSize == kSaturated32
                           || r.declaredOffset == kSaturated32;
    unsigned char locator[zip64::kLocatorSize];
    if (position >= zip64::kLocatorSize && readAt(fd, position - zip64::kLocatorSize, locator, sizeof locator)
        && le32(locator) == kZip64LocatorSignature) {
        uint64_t recordPos = le64(locator + zip64::kLocatorRecord);
        unsigned char record[zip64::kRecordSize];
        bool haveRecord = recordPos <= fileSize - std::min<uint64_t>(fileSize, zip64::kRecordSize)
                          && readAt(fd, recordPos, record, sizeof record) && le32(record) == kZip64EndSignature;
        if (!haveRecord && position >= zip64::kLocatorSize + zip64::kRecordSize) {
            // Data in front shifts every offset: the record usually sits
            // right before its locator.
            recordPos = position - zip64::kLocatorSize - zip64::kRecordSize;
            haveRecord = readAt(fd, recordPos, record, sizeof record) && le32(record) == kZip64EndSignature;
        }
        if (haveRecord) {
            r.zip64 = true;
            r.zip64Record = recordPos;
            r.multiDisk = r.multiDisk || le32(locator + zip64::kLocatorDisk) != 0
                          || le32(locator + zip64::kLocatorDisks) > 1 || le32(record + zip64::kRecordDisk) != 0
                          || le32(record + zip64::kRecordDirDisk) != 0;
            r.disk = le32(record + zip64::kRecordDisk);
            r.entries = le64(record + zip64::kRecordEntries);
            r.dirSize = le64(record + zip64::kRecordDirSize);
            r.declaredOffset = le64(record + zip64::kRecordDirOffset);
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
    r.found = true;
    locateDirectory(fd, r);
    return true;
}

} // namespace

EndRecord findEndRecord(int fd, uint64_t fileSize)
{
    const uint64_t tailSize = std::min<uint64_t>(fileSize, end::kMaxComment + end::kSize);
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < end::kSize || !readAt(fd, fileSize - tailSize, tail.data(), tailSize))
        return EndRecord();
    EndRecord located;     // the last one whose central directory is there
    EndRecord first;       // the last usable signature at all
    EndRecord chosen;
    int candidates = 0;
    for (int64_t i = int64_t(tailSize) - int64_t(end::kSize); i >= 0 && candidates < kMaxCandidates; --i) {
        const unsigned char *e = tail.data() + i;
        if (le32(e) != kEndSignature)
            continue;
        ++candidates;
        const uint64_t position = fileSize - tailSize + uint64_t(i);
        EndRecord candidate;
        if (!readCandidate(fd, fileSize, e, position, candidate))
            continue;
        if (!first.found)
            first = candidate;
        if (!candidate.located)
            continue;
        if (position + end::kSize + candidate.commentLength == fileSize) {
            chosen = candidate;
            break;
        }
        if (!located.found)
            located = candidate;
    }
    if (!chosen.found)
        chosen = located.found ? located : first;
    return chosen;
}
