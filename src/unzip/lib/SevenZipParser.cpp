/*
 * Reads a 7z header's bytes into Streams and Folder records in one forward pass. HeaderParser
 * keeps a cursor that each byte(), number() and bytes() call moves on. Running off the end, or
 * meeting an id out of its expected place, throws Unfollowed, which leaves the archive undecided.
 * A count larger than the header's whole length goes through refuse, which throws Refused carrying
 * a typed judgement. streams() expects pack info, unpack info and substreams info in that order,
 * and header() calls it for the additional and main streams.
 */
#include "SevenZipParser.h"

namespace sevenzip {

namespace {

// 7-Zip's own limits on a folder's coders and their streams.
constexpr uint64_t kMostCoders = 64;
constexpr uint64_t kMostStreams = 64;

} // namespace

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

uint8_t HeaderParser::byte()
{
    if (m_p == m_end)
        throw Unfollowed{};
    return *m_p++;
}

// The number of leading one bits in the first byte says how many little-endian bytes follow, and
// the first byte's remaining low bits supply the top part. Example: 0x7F gives 0x7F. The bytes
// 0x85 0x10 read 0x10, then stop at mask 0x40 and add (0x85 & 0x3F) << 8, giving 0x0510. A first
// byte of 0xFF reads eight whole bytes.
uint64_t HeaderParser::number()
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

std::string HeaderParser::bytes(uint64_t n)
{
    // The length is checked against the bytes left before the string is built, so a huge declared
    // length fails without allocating.
    if (n > uint64_t(m_end - m_p))
        throw Unfollowed{};
    std::string s(reinterpret_cast<const char *>(m_p), size_t(n));
    m_p += n;
    return s;
}

void HeaderParser::expect(uint64_t id)
{
    if (number() != id)
        throw Unfollowed{};
}

uint64_t HeaderParser::count(const char *things)
{
    // Each counted thing takes at least one header byte, so a count above the header's full size
    // (m_size, not the bytes left) cannot be genuine. Example: a 100-byte header declaring 1000
    // folders is refused with amount 1000. This keeps the vectors sized from counts within the
    // header's length.
    const uint64_t n = number();
    if (n > m_size)
        refuse(SevenZipJudgement::Verdict::DeclaresTooMuch, n,
               "its header declares " + std::to_string(n) + " " + things + " in "
                   + std::to_string(m_size) + " bytes");
    return n;
}

void HeaderParser::streams(Streams &s)
{
    uint64_t id = number();
    if (id == kPackInfo) {
        s.packPosition = number();
        const uint64_t n = count("pack streams");
        id = number();
        // Sizes are optional: without them packSizes stays empty.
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
            // Folders take pack streams in order, each as many as it has pack-fed inputs.
            s.folders.back().firstPackStream = packStream;
            packStream += s.folders.back().packedInStreams.size();
        }
        // Unpack sizes come after all folders, one per out stream, filling the slots folder()
        // sized.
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
        // Without a count section, each folder holds one file.
        std::vector<uint64_t> files(s.folders.size(), 1);
        id = number();
        if (id == kNumUnpackStream) {
            for (uint64_t &n : files)
                n = count("files in a folder");
            id = number();
        }
        if (id == kSize) {
            // Sizes are listed for every file of a folder but its last, and are read only to step
            // over them.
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

void HeaderParser::header(Streams &main, uint64_t &files)
{
    uint64_t id = number();
    if (id == kArchiveProperties) {
        // Archive properties are id and length pairs, skipped until an id of kEnd.
        while (number() != kEnd)
            bytes(number());
        id = number();
    }
    if (id == kAdditionalStreamsInfo) {
        Streams additional;
        // Additional streams are parsed only to step past them.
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

std::vector<std::pair<bool, uint32_t>> HeaderParser::digests(uint64_t n)
{
    std::vector<std::pair<bool, uint32_t>> out(size_t(n), {true, 0});
    // A zero byte means a bit vector follows, with its most significant bit first, saying which
    // digests are present. Otherwise all are present.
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

Folder HeaderParser::folder()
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
        // The low four bits give the id's length, 0x10 gives explicit stream counts (otherwise one
        // in and one out), and 0x20 gives properties.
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
    // The coders are joined by outs - 1 bind pairs, so ins + 1 < outs would make the pack-fed
    // count below go negative.
    if (outs == 0 || ins + 1 < outs)
        throw Unfollowed{};
    for (uint64_t i = 0; i + 1 < outs; ++i) {
        const uint64_t in = number(), out = number();
        if (in >= ins || out >= outs)
            throw Unfollowed{};
        f.bindPairs.emplace_back(in, out);
    }
    // Example: BCJ2 (4 in, 1 out) plus three LZMA coders gives 7 ins and 4 outs, so 3 bind pairs
    // and 4 pack-fed inputs, listed explicitly.
    const uint64_t packed = ins - (outs - 1);
    // With one pack stream the header does not list it. It is the in stream no bind pair feeds,
    // such as in 0 of a lone LZMA coder.
    if (packed == 1) {
        // The one in stream no bind pair feeds.
        std::vector<bool> bound(size_t(ins), false);
        for (const auto &pair : f.bindPairs)
            bound[size_t(pair.first)] = true;
        for (uint64_t in = 0; in < ins; ++in)
            if (!bound[size_t(in)])
                f.packedInStreams.push_back(in);
        // Bind pairs naming the same in stream leave more than one unbound.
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

} // namespace sevenzip
