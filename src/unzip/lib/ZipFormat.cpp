/*
 * Finds one extra field by id in a block of id and size headers, each followed by its data. Reads
 * an exact byte count at a file offset with pread, retrying interrupted calls and resuming after
 * short reads.
 */
#include "ZipFormat.h"

#include <cerrno>
#include <unistd.h>

namespace zipformat {

const unsigned char *findExtra(const unsigned char *extra, size_t length, uint16_t id, size_t &size)
{
    size_t pos = 0;
    while (pos + 4 <= length) {
        const uint16_t fieldId = le16(extra + pos);
        const size_t fieldSize = le16(extra + pos + 2);
        // A field whose declared size runs past the block ends the whole search with null.
        if (pos + 4 + fieldSize > length)
            return nullptr;
        if (fieldId == id) {
            size = fieldSize;
            return extra + pos + 4;
        }
        pos += 4 + fieldSize;
    }
    return nullptr;
}

} // namespace zipformat

bool readAt(int fd, uint64_t offset, void *buffer, size_t size)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 means end of file, so the bytes are not all there.
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}
