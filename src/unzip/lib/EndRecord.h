#pragma once
// Finding an archive's end-of-central-directory record the way Info-ZIP
// does: scanning back from the end, taking the record whose comment ends
// exactly at the end of the file and whose central directory is where it
// says, else the last one whose central directory can be found, else the
// last signature. Reads zip64 records and notices multi-disk claims, zip64
// locator look-alikes and end records hidden in the comment.

#include <cstdint>
#include <vector>

struct EndRecord {
    bool found = false;
    uint64_t fileSize = 0;
    uint64_t position = 0;        // of the classic end record
    uint16_t commentLength = 0;
    bool zip64 = false;           // sizes come from a zip64 end record
    uint64_t zip64Record = 0;
    uint64_t entries = 0;
    uint64_t dirSize = 0;
    uint64_t dirOffset = 0;       // where the central directory really starts
    uint64_t declaredOffset = 0;  // where the record says it starts
    bool located = false;         // a central header (or an empty directory) is at dirOffset
    bool sizeWrong = false;       // found at declaredOffset: the record's size does not fit
    bool multiDisk = false;       // disk numbers claim more than one part
    uint32_t disk = 0;            // the part this file is, by its own count
    bool fakeLocator = false;     // the bytes before it only look like a zip64 locator

    // Where the directory ends: the zip64 record or the end record.
    uint64_t directoryEnd() const { return zip64 ? zip64Record : position; }
    // Bytes in front of the archive proper (a self-extractor stub, junk).
    uint64_t prepended() const { return dirOffset > declaredOffset ? dirOffset - declaredOffset : 0; }
};

EndRecord findEndRecord(int fd, uint64_t fileSize);
