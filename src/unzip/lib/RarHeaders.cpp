#include "RarHeaders.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// Blocks looked through before a file header: the main header, comments,
// service blocks; a file header lies after only a few.
constexpr int kMostBlocks = 32;
// rar5 keeps a header within 2 MiB.
constexpr uint64_t kLargestHeader = 2u << 20;

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bytes at `at`, `size` of them, hold the CRC-32 `crc` (or its low half).
bool crcHolds(const RarRead &read, uint64_t at, size_t size, uint32_t crc, bool low16)
{
    std::vector<unsigned char> bytes(size);
    if (!read(at, bytes.data(), size))
        return false;
    const uint32_t sum = uint32_t(crc32(0, bytes.data(), uInt(size)));
    return low16 ? (sum & 0xFFFF) == crc : sum == crc;
}

// The archive's own start, or a block's: anything else (a self-extracting
// program before the archive) is not read as headers.
bool startsHere(const RarRead &read, uint64_t &at, const char *signature, size_t size)
{
    unsigned char h[8];
    if (read(at, h, size) && std::memcmp(h, signature, size) == 0)
        at += size;
    return at > 0;
}

bool rar4Crc(const RarRead &read, uint64_t at, uint32_t &crc)
{
    unsigned char h[26];
    if (!startsHere(read, at, "Rar!\x1a\x07\x00", 7))
        return false;
    for (int block = 0; block < kMostBlocks; ++block) {
        if (!read(at, h, 7))
            return false;
        const unsigned type = h[2], flags = h[3] | h[4] << 8, size = h[5] | h[6] << 8;
        if (type == 0x74) {
            // Split before or after: the CRC is of this part only.
            if (size < sizeof h || (flags & 0x03) || !read(at, h, sizeof h)
                || !crcHolds(read, at + 2, size - 2, h[0] | h[1] << 8, true))
                return false;
            crc = le32(h + 16);
            return true;
        }
        if (type == 0x7B || size < 7)
            return false;  // the end, or not a block
        uint64_t data = 0;
        if (flags & 0x8000) {
            if (!read(at + 7, h + 7, 4))
                return false;
            data = le32(h + 7);
        }
        at += size + data;
    }
    return false;
}

// rar5's numbers: seven bits a byte, the lowest first.
bool vint(const unsigned char *&p, const unsigned char *end, uint64_t &value)
{
    value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char b = *p++;
        value |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

bool rar5Crc(const RarRead &read, uint64_t at, uint32_t &crc)
{
    unsigned char h[64];
    if (!startsHere(read, at, "Rar!\x1a\x07\x01\x00", 8))
        return false;
    for (int block = 0; block < kMostBlocks; ++block) {
        // The CRC, the header's size and its first fields fit in 64 bytes;
        // a short read near the end leaves fewer.
        size_t got = sizeof h;
        while (got > 7 && !read(at, h, got))
            got /= 2;
        if (got <= 7)
            return false;
        const unsigned char *p = h + 4, *end = h + got;
        uint64_t size = 0, type = 0, flags = 0, extra = 0, data = 0;
        if (!vint(p, end, size))
            return false;
        const uint64_t next = at + uint64_t(p - h) + size;
        if (!vint(p, end, type) || !vint(p, end, flags) || (flags & 1 && !vint(p, end, extra))
            || (flags & 2 && !vint(p, end, data)))
            return false;
        if (type == 2) {
            uint64_t fileFlags = 0, unpacked = 0, attributes = 0;
            // Split before or after (header flags), or a folder.
            if (flags & 0x18 || !vint(p, end, fileFlags) || fileFlags & 1 || !vint(p, end, unpacked)
                || !vint(p, end, attributes))
                return false;
            if (fileFlags & 2)
                p += 4;  // the modification time
            if (!(fileFlags & 4) || end - p < 4 || size > kLargestHeader
                || !crcHolds(read, at + 4, size_t(next - at - 4), le32(h), false))
                return false;
            crc = le32(p);
            return true;
        }
        if (type == 4 || type == 5)
            return false;  // encrypted headers, or the end
        at = next + data;
    }
    return false;
}

} // namespace

bool rarFileCrc(const RarRead &read, uint64_t position, bool rar5, uint32_t &crc)
{
    return rar5 ? rar5Crc(read, position, crc) : rar4Crc(read, position, crc);
}
