#include "SevenZipHeaders.h"

#include "SevenZipParser.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace sevenzip;

const std::string kLzma("\x03\x01\x01", 3);
const std::string kLzma2("\x21", 1);
const std::string kPpmd("\x03\x04\x01", 3);
const std::string kBcj2("\x03\x03\x01\x1B", 4);

// No coder packs more than this many bytes into one: bzip2 of one repeated
// byte, the densest there is, stays near 1.5 million; LZMA near 7000.
constexpr int kDensestShift = 24;
// A folder packed into fewer bytes is judged as if it had these.
constexpr uint64_t kSmallestPacked = 1024;
// A header encoded in a header encoded in ...: 7-Zip writes one level.
constexpr int kMostEncodings = 4;

uint64_t le64(const unsigned char *p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

uint64_t addCapped(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t lzma2Dictionary(uint8_t p)
{
    if (p > 40)
        throw Unfollowed{};
    return p == 40 ? 0xFFFFFFFFu : uint64_t(2 | (p & 1)) << (p / 2 + 11);
}

// The bytes packed for a folder: its pack streams together.
uint64_t packedBytes(const Streams &s, const Folder &f, uint64_t archiveSize)
{
    uint64_t total = 0;
    for (size_t i = 0; i < f.packedInStreams.size(); ++i) {
        const uint64_t index = f.firstPackStream + i;
        if (index >= s.packSizes.size())
            return archiveSize;
        total = addCapped(total, s.packSizes[index]);
    }
    return std::min(total, archiveSize);
}

// The size of what flows into a coder's in stream: the out stream bound to
// it, else the pack stream feeding it.
uint64_t inStreamSize(const Streams &s, const Folder &f, uint64_t in)
{
    for (const auto &pair : f.bindPairs)
        if (pair.first == in)
            return f.unpackSizes[pair.second];
    for (size_t i = 0; i < f.packedInStreams.size(); ++i)
        if (f.packedInStreams[i] == in && f.firstPackStream + i < s.packSizes.size())
            return s.packSizes[f.firstPackStream + i];
    throw Unfollowed{};
}

// What libarchive holds at once to decode a folder: each LZMA coder's
// dictionary as far as its output can fill it, each PPMd model whole, and
// the three side streams of a BCJ2 coder, which it decodes whole first.
uint64_t folderMemory(const Streams &s, const Folder &f)
{
    uint64_t total = 0, in = 0, out = 0;
    for (const Coder &c : f.coders) {
        const auto *props = reinterpret_cast<const unsigned char *>(c.properties.data());
        const uint64_t produced = out < f.unpackSizes.size() ? f.unpackSizes[out] : 0;
        uint64_t need = 0;
        if (c.id == kLzma && c.properties.size() >= 5)
            need = std::min<uint64_t>(le32(props + 1), produced);
        else if (c.id == kLzma2 && c.properties.size() >= 1)
            need = std::min(lzma2Dictionary(props[0]), produced);
        else if (c.id == kPpmd && c.properties.size() >= 5)
            need = le32(props + 1);
        else if (c.id == kBcj2 && c.inStreams == 4)
            for (uint64_t side = 1; side < 4; ++side)
                need = addCapped(need, inStreamSize(s, f, in + side));
        total = addCapped(total, need);
        in += c.inStreams;
        out += c.outStreams;
    }
    return total;
}

void judgeStreams(const Streams &s, uint64_t archiveSize, uint64_t memoryLimit)
{
    for (const Folder &f : s.folders) {
        const uint64_t packed = std::max(packedBytes(s, f, archiveSize), kSmallestPacked);
        const uint64_t possible = packed > (UINT64_MAX >> kDensestShift) ? UINT64_MAX : packed << kDensestShift;
        for (uint64_t size : f.unpackSizes)
            if (size > possible)
                refuse(SevenZipJudgement::Verdict::DeclaresTooMuch, size,
                       "it declares " + memoryText(size) + " of data packed in " + memoryText(packed));
        const uint64_t memory = folderMemory(s, f);
        if (memory > memoryLimit)
            refuse(SevenZipJudgement::Verdict::NeedsMemory, memory,
                   "needs " + memoryText(memory) + " of memory to decode: more than the "
                       + memoryText(memoryLimit) + " allowed");
    }
}

// An encoded header's folder decoded with liblzma: LZMA or LZMA2 alone, as
// 7-Zip writes it (anything else, such as an encrypted header, is
// libarchive's to read and report).
std::vector<unsigned char> decodeHeader(const SevenZipRead &read, const Streams &s, uint64_t headerLimit)
{
    if (s.folders.empty())
        throw Unfollowed{};
    const Folder &f = s.folders.front();
    if (f.coders.size() != 1 || f.packedInStreams.size() != 1 || s.packSizes.empty())
        throw Unfollowed{};
    const Coder &c = f.coders.front();
    lzma_filter filters[2] = {{c.id == kLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2, nullptr},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    if (c.id != kLzma && c.id != kLzma2)
        throw Unfollowed{};
    const uint64_t size = f.finalSize();
    const uint64_t packed = s.packSizes.front();
    if (size > headerLimit || packed > headerLimit)
        refuse(SevenZipJudgement::Verdict::HeaderTooLarge, std::max(size, packed),
               "its header of " + memoryText(std::max(size, packed)) + " is too large to read");
    std::vector<unsigned char> in(static_cast<size_t>(packed));
    if (!read(32 + s.packPosition, in.data(), in.size()))
        throw Unfollowed{};
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t *>(c.properties.data()),
                               c.properties.size())
        != LZMA_OK)
        throw Unfollowed{};
    // No distance reaches further back than the data decoded so far: a
    // dictionary the size of the header decodes it.
    auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
    options->dict_size = uint32_t(std::clamp<uint64_t>(size, LZMA_DICT_SIZE_MIN, options->dict_size));
    lzma_stream z = LZMA_STREAM_INIT;
    const bool started = lzma_raw_decoder(&z, filters) == LZMA_OK;
    std::free(filters[0].options);
    if (!started)
        throw Unfollowed{};
    std::vector<unsigned char> out(static_cast<size_t>(size));
    z.next_in = in.data();
    z.avail_in = in.size();
    z.next_out = out.data();
    z.avail_out = out.size();
    lzma_ret rc = LZMA_OK;
    while (z.avail_out > 0 && rc == LZMA_OK)
        rc = lzma_code(&z, LZMA_FINISH);
    const bool whole = z.avail_out == 0 && (rc == LZMA_OK || rc == LZMA_STREAM_END);
    lzma_end(&z);
    if (!whole || (f.hasCrc && uint32_t(crc32(0, out.data(), uInt(out.size()))) != f.crc))
        throw Unfollowed{};
    return out;
}

SevenZipJudgement judge(const SevenZipRead &read, uint64_t archiveSize, uint64_t memoryLimit, uint64_t headerLimit)
{
    unsigned char start[32];
    if (!read(0, start, sizeof start) || le32(start + 8) != uint32_t(crc32(0, start + 12, 20)))
        return {};
    const uint64_t offset = le64(start + 12), length = le64(start + 20);
    if (length == 0 || length > headerLimit || offset > archiveSize || length > archiveSize - offset)
        return {};  // said by the start header's own checks, or libarchive's
    std::vector<unsigned char> header(static_cast<size_t>(length));
    if (!read(32 + offset, header.data(), header.size())
        || le32(start + 28) != uint32_t(crc32(0, header.data(), uInt(header.size()))))
        return {};
    for (int level = 0; !header.empty() && header.front() == kEncodedHeader; ++level) {
        if (level == kMostEncodings)
            return {};
        HeaderParser parser(header.data() + 1, header.size() - 1);
        Streams encoded;
        parser.streams(encoded);
        judgeStreams(encoded, archiveSize, memoryLimit);
        header = decodeHeader(read, encoded, headerLimit);
    }
    if (header.empty() || header.front() != kHeader)
        return {};
    HeaderParser parser(header.data() + 1, header.size() - 1);
    Streams main;
    uint64_t files = 0;
    parser.header(main, files);
    judgeStreams(main, archiveSize, memoryLimit);
    return {};
}

} // namespace

SevenZipJudgement judgeSevenZip(const SevenZipRead &read, uint64_t archiveSize, uint64_t memoryLimit,
                                uint64_t headerLimit)
{
    try {
        return judge(read, archiveSize, memoryLimit, headerLimit);
    } catch (const Refused &r) {
        return r.judgement;
    } catch (const Unfollowed &) {
        return {};
    } catch (const std::bad_alloc &) {
        return {};
    }
}

std::string memoryText(uint64_t bytes)
{
    static const char *const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    int unit = 0;
    double value = double(bytes) / 1024;
    while (value >= 1024 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    const double tenths = double(uint64_t(value * 10 + 0.5)) / 10;
    std::snprintf(text, sizeof text, tenths == double(uint64_t(tenths)) ? "%.0f %s" : "%.1f %s", tenths, kUnits[unit]);
    return text;
}
