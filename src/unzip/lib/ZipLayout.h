#pragma once
// A second look at the archive's central directory, independent of libzip,
// to find entries whose data overlaps another entry's (the overlapping-entry
// zip bomb: many central entries pointing into one compressed kernel).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct EndRecord;

struct ZipLayout {
    bool parsed = false;              // the central directory was read and matched libzip's count
    std::vector<char> overlapping;    // per entry index: shares data with an entry placed before it
    uint64_t fileSize = 0;
    uint64_t totalCompressed = 0;     // sum of the entries' compressed sizes
    struct Entry {
        uint64_t localOffset;   // as declared: where libzip looks for it in the view
        uint64_t compressed;
    };
    std::vector<Entry> entries;       // per entry index, when parsed
    // Raw names holding a NUL byte: the bytes before it, by entry index.
    std::unordered_map<size_t, std::string> namesCutAtNul;
};

// entryCount is libzip's count; the central directory that `end` names must
// hold exactly as many entries for the result to be used.
ZipLayout readZipLayout(int fd, const EndRecord &end, uint64_t entryCount);
