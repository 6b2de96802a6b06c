#pragma once
// What libarchive reads an archive through, for ArchiveReader's own files:
// the file itself (seekable), the stream our gzip layer decodes from it, or
// a gzip stream already decoded and checked whole, kept in memory.

#include "ArchiveReader.h"

#include <archive.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ArchiveReader::Input {
    // The size of the blocks handed to libarchive.
    static constexpr size_t kBlock = 256 * 1024;

    int fd = -1;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool reachedEnd = false;
    std::unique_ptr<GzipSource> gzip;
    const std::vector<unsigned char> *kept = nullptr;  // a checked, decoded gzip stream
    std::vector<char> buffer = std::vector<char>(kBlock);

    static la_ssize_t read(struct archive *, void *client, const void **data);
    static la_int64_t skip(struct archive *, void *client, la_int64_t request);
    static la_int64_t seek(struct archive *, void *client, la_int64_t offset, int whence);
};
