#pragma once
// What libzip is shown of an archive file: the part from `start` to the end,
// with a few bytes laid over it or inserted into it, read through one buffer
// (small reads of local headers and data cost no system call each, and no
// seek at all).

#include <zip.h>

#include <cstdint>
#include <memory>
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

// The archive as libzip sees it; also read directly by our own fast path
// for plain entries. Reads are served from one 64 KiB block.
class ArchiveView {
public:
    ArchiveView() = default;
    ~ArchiveView() = default;
    ArchiveView(const ArchiveView &) = delete;
    ArchiveView &operator=(const ArchiveView &) = delete;

    // fd stays the caller's and must outlive the view. False on a bad plan.
    bool setUp(int fd, uint64_t fileSize, const ViewPlan &plan);
    uint64_t size() const { return m_size; }
    // Copies [position, position + size) of the view; false when it is not
    // all there or the file cannot be read.
    bool read(uint64_t position, char *out, uint64_t size);

    // A read-only, seekable libzip source over the view, which must outlive
    // it. Null with *error set on failure.
    zip_source_t *createSource(zip_error_t *error);

    struct Piece {
        uint64_t viewStart;
        uint64_t length;
        uint64_t fileOffset;   // for file pieces
        std::string literal;   // for patched bytes
        bool isLiteral;
    };

private:
    bool readFile(uint64_t offset, char *out, uint64_t size);
    bool readDirect(uint64_t offset, char *out, uint64_t size);

    int m_fd = -1;
    std::vector<Piece> m_pieces;
    uint64_t m_size = 0;
    std::unique_ptr<char[]> m_block;  // left uninitialised: filled before use
    uint64_t m_blockStart = 0;
    uint64_t m_blockLength = 0;
};
