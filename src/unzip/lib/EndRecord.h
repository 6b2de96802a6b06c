#pragma once
// Finding an archive's end-of-central-directory record ourselves, the way
// Info-ZIP does, and what libzip 1.7.3 must be shown to read the same
// archive: it refuses multi-disk claims, takes the first usable end record
// it meets (even one inside another record's comment) and mistakes a name
// holding a zip64 locator signature for a locator.

#include "ArchiveView.h"

#include <cstdint>
#include <vector>

struct EndRecord {
    bool found = false;
    uint64_t fileSize = 0;
    uint64_t position = 0;        // of the classic end record
    uint16_t commentLength = 0;
    bool zip64 = false;           // sizes come from a zip64 end record
    uint64_t zip64Locator = 0;
    uint64_t zip64Record = 0;
    uint64_t entries = 0;
    uint64_t dirSize = 0;
    uint64_t dirOffset = 0;       // where the central directory really starts
    uint64_t declaredOffset = 0;  // where the record says it starts
    bool multiDisk = false;       // disk numbers claim more than one part
    bool fakeLocator = false;     // the bytes before it only look like a zip64 locator
    std::vector<uint64_t> signaturesInComment;  // end-record look-alikes in its comment

    // Bytes in front of the archive proper (a self-extractor stub, junk).
    uint64_t prepended() const { return dirOffset > declaredOffset ? dirOffset - declaredOffset : 0; }
};

// Scans back from the end: the last record whose comment ends exactly at the
// end of the file and whose central directory is where it says, else the
// last one whose central directory is there, else the last signature.
EndRecord findEndRecord(int fd, uint64_t fileSize);

// The view that shows libzip the archive `end` describes.
ViewPlan viewPlanFor(const EndRecord &end);

bool readAt(int fd, uint64_t offset, void *buffer, size_t size);
uint16_t le16(const unsigned char *p);
uint32_t le32(const unsigned char *p);
uint64_t le64(const unsigned char *p);
