#pragma once
// The parts of a multi-volume archive, found from their file names alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A multi-volume archive as its file names make it out: the parts to read
// in order, or, for a later part, the first one.
struct ArchiveVolumes {
    std::vector<std::string> parts;   // the first part and those found beside it
    std::string first;                // given a later part: the first part's path
    std::string missing;              // a part that should be there and is not
    std::string following;            // the name a part after the last found would have
    bool multiPart = false;           // named as a part of a multi-volume archive
    bool isLaterPart() const { return !first.empty(); }
};

// Works on the names only: "x.7z.001", "x.part1.rar", "x.rar" with
// "x.r00" beside it. An archive of one file gives parts = {path}.
ArchiveVolumes findVolumes(const std::string &path);

// Reads `size` bytes at `offset` of the parts taken one after another, the
// first through firstFd (open, not closed): false when they are not all there.
bool readAcrossParts(const std::vector<std::string> &parts, int firstFd, uint64_t offset, void *buffer, size_t size);
