#pragma once
// What libzip is shown of an archive file: the part from `start` to the end,
// with a few bytes laid over it or inserted into it, read through one buffer
// (small reads of local headers and data cost no system call each, and no
// seek at all).

#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

struct ViewPatch {
    uint64_t offset = 0;   // in the file
    std::string bytes;
    bool insert = false;   // inserted before `offset` instead of laid over it
};

struct ViewPlan {
    uint64_t start = 0;               // bytes in front that libzip does not see
    std::vector<ViewPatch> patches;
    bool changesAnything() const { return start != 0 || !patches.empty(); }
};

// A read-only, seekable libzip source over fd (which stays the caller's and
// must outlive the source). Null with *error set on bad input.
zip_source_t *createViewSource(int fd, uint64_t fileSize, const ViewPlan &plan, zip_error_t *error);
