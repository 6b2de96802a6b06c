#include "LocalRecovery.h"

#include "ArchiveView.h"
#include "ZipFormat.h"
#include "ZipNames.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace zipformat;

namespace {

constexpr uint64_t kFirstHeaderWithin = 4u << 20;  // a self-extractor's stub is smaller
constexpr size_t kChunk = 64 * 1024;

// The offset of the first local header signature in [from, limit), or limit.
uint64_t findSignature(ArchiveView &view, uint64_t from, uint64_t limit, uint32_t signature)
{
    std::unique_ptr<char[]> buffer(new char[kChunk + 3]);
    for (uint64_t at = from; at < limit;) {
        const uint64_t n = std::min<uint64_t>(kChunk + 3, limit - at);
        if (n < 4 || !view.read(at, buffer.get(), n))
            return limit;
        for (uint64_t i = 0; i + 4 <= n; ++i) {
            if (le32(reinterpret_cast<unsigned char *>(buffer.get()) + i) == signature)
                return at + i;
        }
        at += n - 3;
    }
    return limit;
}

// The compressed length of the deflate stream at `start` (inflated to its
// end), or 0 when it does not end inside the file or is damaged.
uint64_t deflateLength(ArchiveView &view, uint64_t start, uint64_t fileSize)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return 0;
    std::unique_ptr<char[]> in(new char[kChunk]);
    std::unique_ptr<char[]> out(new char[kChunk]);
    uint64_t next = start;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.avail_in == 0) {
            const uint64_t n = std::min<uint64_t>(kChunk, fileSize - next);
            if (n == 0 || !view.read(next, in.get(), n))
                break;
            next += n;
            z.next_in = reinterpret_cast<Bytef *>(in.get());
            z.avail_in = uInt(n);
        }
        z.next_out = reinterpret_cast<Bytef *>(out.get());
        z.avail_out = kChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_in > 0)
            break;
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
    }
    const uint64_t length = rc == Z_STREAM_END ? next - start - z.avail_in : 0;
    inflateEnd(&z);
    return length;
}

// Reads the data descriptor after `dataEnd` (with or without its
// signature; 32- or 64-bit sizes, told apart by the compressed size it
// must repeat). Returns the offset behind it, or 0.
uint64_t readDescriptor(ArchiveView &view, uint64_t dataEnd, uint64_t fileSize, ZipEntry &e)
{
    unsigned char d[24] = {};
    const uint64_t n = std::min<uint64_t>(sizeof d, fileSize - std::min(fileSize, dataEnd));
    if (n < 12 || !view.read(dataEnd, reinterpret_cast<char *>(d), n))
        return 0;
    const size_t skip = le32(d) == kDescriptorSignature ? 4 : 0;
    const unsigned char *p = d + skip;
    if (skip + 12 <= n && le32(p + 4) == uint32_t(e.compressed)
        && (e.compressed <= kSaturated32)) {
        e.crc = le32(p);
        e.size = le32(p + 8);
        return dataEnd + skip + 12;
    }
    if (skip + 20 <= n && le64(p + 4) == e.compressed) {
        e.crc = le32(p);
        e.size = le64(p + 12);
        return dataEnd + skip + 20;
    }
    return 0;
}

// A stored entry with a descriptor: the first descriptor signature whose
// compressed size is the distance to it.
uint64_t storedLength(ArchiveView &view, uint64_t start, uint64_t fileSize)
{
    for (uint64_t at = start; at < fileSize;) {
        const uint64_t sig = findSignature(view, at, fileSize, kDescriptorSignature);
        if (sig >= fileSize)
            return UINT64_MAX;
        unsigned char d[16];
        if (sig + 16 <= fileSize && view.read(sig, reinterpret_cast<char *>(d), sizeof d)
            && (le32(d + 8) == sig - start || le64(d + 8) == sig - start))
            return sig - start;
        at = sig + 1;
    }
    return UINT64_MAX;
}

// What stands where the next local header should be.
enum class Found { Entry, End, Cut };

// Reads the local header at pos into e (its data starts at dataStart):
// End at anything that is not a local header (a central directory, say),
// Cut when the file ends inside the header.
Found readLocalHeader(ArchiveView &view, uint64_t pos, uint64_t fileSize, ZipEntry &e, uint64_t &dataStart)
{
    unsigned char h[local::kSize];
    if (pos + local::kSize > fileSize || !view.read(pos, reinterpret_cast<char *>(h), sizeof h))
        return pos < fileSize ? Found::Cut : Found::End;
    if (le32(h) != kLocalSignature)
        return Found::End;
    const size_t nameLength = le16(h + local::kNameLength);
    const size_t extraLength = le16(h + local::kExtraLength);
    dataStart = pos + local::kSize + nameLength + extraLength;
    std::string header(nameLength + extraLength, '\0');
    if (dataStart > fileSize || !view.read(pos + local::kSize, header.data(), header.size()))
        return Found::Cut;
    const auto *name = reinterpret_cast<const unsigned char *>(header.data());
    const unsigned char *extra = name + nameLength;
    e.flags = le16(h + local::kFlags);
    e.method = le16(h + local::kMethod);
    e.dosTime = le32(h + local::kTime);
    e.crc = le32(h + local::kCrc);
    e.compressed = le32(h + local::kCompressed);
    e.size = le32(h + local::kSize32);
    size_t zip64Length = 0;
    if (const unsigned char *z = findExtra(extra, extraLength, kExtraZip64, zip64Length)) {
        if (zip64Length >= 16) {
            e.size = le64(z);
            e.compressed = le64(z + 8);
        }
    }
    e.localOffset = pos;
    e.mtime = dosTimeToUnix(uint16_t(e.dosTime), uint16_t(e.dosTime >> 16));
    e.name = entryNameText(name, nameLength, e.flags & kFlagUtf8, extra, extraLength, e.nameForm);
    readEntryEncryption(e, extra, extraLength);
    return Found::Entry;
}

// The offset behind the entry's data and its descriptor, or 0 when its data
// does not end inside the file. An entry with a descriptor gets its sizes
// and CRC from there.
uint64_t entryEnd(ArchiveView &view, uint64_t dataStart, uint64_t fileSize, ZipEntry &e)
{
    if (!(e.flags & kFlagDescriptor))
        return e.compressed > fileSize - dataStart ? 0 : dataStart + e.compressed;
    // Sizes follow the data: find where it ends.
    uint64_t length = UINT64_MAX;
    if (e.method == kMethodDeflated && !(e.flags & kFlagEncrypted)) {
        length = deflateLength(view, dataStart, fileSize);
        if (length == 0)
            length = UINT64_MAX;
    } else if (e.method == kMethodStored && !(e.flags & kFlagEncrypted)) {
        length = storedLength(view, dataStart, fileSize);
    }
    if (length == UINT64_MAX)
        return 0;
    e.compressed = length;
    return readDescriptor(view, dataStart + length, fileSize, e);
}

} // namespace

bool recoverFromLocalHeaders(ArchiveView &view, uint64_t fileSize, std::vector<ZipEntry> &entries, bool &cut)
{
    cut = false;
    const uint64_t firstWithin = std::min(fileSize, kFirstHeaderWithin);
    uint64_t pos = findSignature(view, 0, firstWithin, kLocalSignature);
    if (pos >= firstWithin)
        return false;
    for (;;) {
        ZipEntry e;
        uint64_t dataStart = 0;
        const Found found = readLocalHeader(view, pos, fileSize, e, dataStart);
        if (found != Found::Entry) {
            cut = found == Found::Cut;
            break;
        }
        const uint64_t next = entryEnd(view, dataStart, fileSize, e);
        if (next == 0) {
            cut = true;
            break;
        }
        entries.push_back(std::move(e));
        pos = next;
    }
    return true;
}
