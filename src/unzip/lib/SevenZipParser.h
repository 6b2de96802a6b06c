#pragma once
// The parts of a 7z's header that say what decoding it costs: the streams'
// pack sizes, each folder's coders, their properties, how they are bound
// and what each puts out, and the count of files. Used by SevenZipHeaders
// only.

#include "SevenZipHeaders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sevenzip {

// Property ids of the header.
enum : uint64_t {
    kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02, kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06, kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08, kSize = 0x09, kCrc = 0x0A, kFolder = 0x0B, kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D, kEncodedHeader = 0x17
};

// A header this reader does not follow: left to libarchive.
struct Unfollowed {};
// A clear reason not to decode the archive.
struct Refused {
    SevenZipJudgement judgement;
};
[[noreturn]] void refuse(SevenZipJudgement::Verdict verdict, uint64_t amount, std::string what);

uint32_t le32(const unsigned char *p);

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
    uint8_t byte();
    // 7z's numbers: the first byte's high bits say how many bytes follow.
    uint64_t number();
    std::string bytes(uint64_t n);
    void expect(uint64_t id);
    // A count of things each described by at least one byte of this header.
    uint64_t count(const char *things);
    void streams(Streams &s);
    // The header proper: the streams of the files' data and their count.
    void header(Streams &main, uint64_t &files);

private:
    std::vector<std::pair<bool, uint32_t>> digests(uint64_t n);
    Folder folder();
    const unsigned char *m_p;
    const unsigned char *m_end;
    uint64_t m_size;
};

} // namespace sevenzip
