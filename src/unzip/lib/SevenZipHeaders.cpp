#include "SevenZipHeaders.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Property ids of the header.
enum : uint64_t {
    kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02, kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06, kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08, kSize = 0x09, kCrc = 0x0A, kFolder = 0x0B, kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D, kEncodedHeader = 0x17
};

const std::string kLzma("\x03\x01\x01", 3);
const std::string kLzma2("\x21", 1);
const std::string kPpmd("\x03\x04\x01", 3);
const std::string kBcj2("\x03\x03\x01\x1B", 4);

// No coder packs more than this many bytes into one: bzip2 of one repeated
// byte, the densest there is, stays near 1.5 million; LZMA near 7000.
constexpr int kDensestShift = 24;
// A folder packed into fewer bytes is judged as if it had these.
constexpr uint64_t kSmallestPacked = 1024;
// 7-Zip's own limits on a folder's coders and their streams.
constexpr uint64_t kMostCoders = 64;
constexpr uint64_t kMostStreams = 64;
// A header encoded in a header encoded in ...: 7-Zip writes one level.
constexpr int kMostEncodings = 4;

// A header this reader does not follow: left to libarchive.
struct Unfollowed {};
// A clear reason not to decode the archive.
struct Refused {
    SevenZipJudgement judgement;
};

[[noreturn]] void refuse(SevenZipJudgement::Verdict verdict, uint64_t amount, std::string what)
{
    SevenZipJudgement j;
    j.verdict = verdict;
    j.amount = amount;
    j.what = std::move(what);
    throw Refused{std::move(j)};
}

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const unsigned char *p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

uint64_t addCapped(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

struct Coder {
    std::string id;
    std::string properties;
    uint64_t inStreams = 1;
    uint64_t outStreams = 1;
};

struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<uint64_t, uint64_t>> bindPairs;  // in stream, out stream
    std::vector<uint64_t> packedInStreams;                 // in streams fed by pack streams
    std::vector<uint64_t> unpackSizes;                     // one per out stream
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t firstPackStream = 0;

    // The out stream no other coder reads: the folder's data.
    uint64_t finalSize() const
    {
        for (uint64_t out = 0; out < unpackSizes.size(); ++out) {
            const bool bound = std::any_of(bindPairs.begin(), bindPairs.end(),
                                           [&](const auto &pair) { return pair.second == out; });
            if (!bound)
                return unpackSizes[out];
        }
        throw Unfollowed{};
    }
};

struct Streams {
    uint64_t packPosition = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
};

class HeaderParser {
public:
    HeaderParser(const unsigned char *data, size_t size) : m_p(data), m_end(data + size), m_size(size) {}

    uint8_t byte()
    {
        if (m_p == m_end)
            throw Unfollowed{};
        return *m_p++;
    }
    // 7z's numbers: the first byte's high bits say how many bytes follow.
    uint64_t number()
    {
        const uint8_t first = byte();
        uint64_t value = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i, mask >>= 1) {
            if (!(first & mask))
                return value | (uint64_t(first & (mask - 1)) << (8 * i));
            value |= uint64_t(byte()) << (8 * i);
        }
        return value;
    }
    std::string bytes(uint64_t n)
    {
        if (n > uint64_t(m_end - m_p))
            throw Unfollowed{};
        std::string s(reinterpret_cast<const char *>(m_p), size_t(n));
        m_p += n;
        return s;
    }
    void expect(uint64_t id)
    {
        if (number() != id)
            throw Unfollowed{};
    }
    // A count of things each described by at least one byte of this header.
    uint64_t count(const char *things)
    {
        const uint64_t n = number();
        if (n > m_size)
            refuse(SevenZipJudgement::Verdict::DeclaresTooMuch, n,
                   "its header declares " + std::to_string(n) + " " + things + " in "
                       + std::to_string(m_size) + " bytes");
        return n;
    }

    void streams(Streams &s)
    {
        uint64_t id = number();
        if (id == kPackInfo) {
            s.packPosition = number();
            const uint64_t n = count("pack streams");
            id = number();
            if (id == kSize) {
                for (uint64_t i = 0; i < n; ++i)
                    s.packSizes.push_back(number());
                id = number();
            }
            if (id == kCrc) {
                digests(n);
                id = number();
            }
            if (id != kEnd)
                throw Unfollowed{};
            id = number();
        }
        if (id == kUnpackInfo) {
            expect(kFolder);
            const uint64_t n = count("folders");
            if (byte() != 0)
                throw Unfollowed{};  // folders kept in another stream
            uint64_t packStream = 0;
            for (uint64_t i = 0; i < n; ++i) {
                s.folders.push_back(folder());
                s.folders.back().firstPackStream = packStream;
                packStream += s.folders.back().packedInStreams.size();
            }
            expect(kCodersUnpackSize);
            for (Folder &f : s.folders)
                for (uint64_t &size : f.unpackSizes)
                    size = number();
            id = number();
            if (id == kCrc) {
                const std::vector<std::pair<bool, uint32_t>> crcs = digests(n);
                for (uint64_t i = 0; i < n; ++i) {
                    s.folders[i].hasCrc = crcs[i].first;
                    s.folders[i].crc = crcs[i].second;
                }
                id = number();
            }
            if (id != kEnd)
                throw Unfollowed{};
            id = number();
        }
        if (id == kSubStreamsInfo) {
            std::vector<uint64_t> files(s.folders.size(), 1);
            id = number();
            if (id == kNumUnpackStream) {
                for (uint64_t &n : files)
                    n = count("files in a folder");
                id = number();
            }
            if (id == kSize) {
                for (uint64_t n : files)
                    for (uint64_t i = 1; i < n; ++i)
                        number();
                id = number();
            }
            if (id == kCrc) {
                uint64_t crcs = 0;
                for (size_t i = 0; i < files.size(); ++i)
                    crcs += files[i] == 1 && s.folders[i].hasCrc ? 0 : files[i];
                digests(crcs);
                id = number();
            }
            if (id != kEnd)
                throw Unfollowed{};
            id = number();
        }
        if (id != kEnd)
            throw Unfollowed{};
    }

    // The header proper: the streams of the files' data and their count.
    void header(Streams &main, uint64_t &files)
    {
        uint64_t id = number();
        if (id == kArchiveProperties) {
            while (number() != kEnd)
                bytes(number());
            id = number();
        }
        if (id == kAdditionalStreamsInfo) {
            Streams additional;
            streams(additional);
            id = number();
        }
        if (id == kMainStreamsInfo) {
            streams(main);
            id = number();
        }
        if (id == kFilesInfo)
            files = count("files");
    }

private:
    std::vector<std::pair<bool, uint32_t>> digests(uint64_t n)
    {
        std::vector<std::pair<bool, uint32_t>> out(size_t(n), {true, 0});
        if (byte() == 0) {
            const std::string defined = bytes((n + 7) / 8);
            for (uint64_t i = 0; i < n; ++i)
                out[i].first = (uint8_t(defined[i / 8]) >> (7 - i % 8)) & 1;
        }
        for (auto &d : out)
            if (d.first)
                d.second = le32(reinterpret_cast<const unsigned char *>(bytes(4).data()));
        return out;
    }

    Folder folder()
    {
        Folder f;
        const uint64_t coders = number();
        if (coders == 0 || coders > kMostCoders)
            throw Unfollowed{};
        uint64_t ins = 0, outs = 0;
        for (uint64_t i = 0; i < coders; ++i) {
            Coder c;
            const uint8_t flags = byte();
            if (flags & 0x80)
                throw Unfollowed{};  // alternative methods: never written
            c.id = bytes(flags & 0x0F);
            if (flags & 0x10) {
                c.inStreams = number();
                c.outStreams = number();
                if (c.inStreams > kMostStreams || c.outStreams > kMostStreams)
                    throw Unfollowed{};
            }
            if (flags & 0x20)
                c.properties = bytes(number());
            f.coders.push_back(std::move(c));
        }
        for (const Coder &c : f.coders) {
            ins += c.inStreams;
            outs += c.outStreams;
        }
        if (outs == 0 || ins + 1 < outs)
            throw Unfollowed{};
        for (uint64_t i = 0; i + 1 < outs; ++i) {
            const uint64_t in = number(), out = number();
            if (in >= ins || out >= outs)
                throw Unfollowed{};
            f.bindPairs.emplace_back(in, out);
        }
        const uint64_t packed = ins - (outs - 1);
        if (packed == 1) {
            // The one in stream no bind pair feeds.
            std::vector<bool> bound(size_t(ins), false);
            for (const auto &pair : f.bindPairs)
                bound[size_t(pair.first)] = true;
            for (uint64_t in = 0; in < ins; ++in)
                if (!bound[size_t(in)])
                    f.packedInStreams.push_back(in);
            if (f.packedInStreams.size() != 1)
                throw Unfollowed{};
        } else {
            for (uint64_t i = 0; i < packed; ++i) {
                const uint64_t in = number();
                if (in >= ins)
                    throw Unfollowed{};
                f.packedInStreams.push_back(in);
            }
        }
        f.unpackSizes.resize(size_t(outs));
        return f;
    }

    const unsigned char *m_p;
    const unsigned char *m_end;
    uint64_t m_size;
};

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
