#pragma once
// A 7z's headers read before libarchive is given the archive, to judge what
// decoding it would cost. libarchive allocates what the headers name: each
// LZMA coder's dictionary, PPMd's model, BCJ2's side streams whole, the
// decoded header whole, and arrays as long as the counts declared. Here
// those are added up per folder and held against a bound, and counts no
// header of its length can describe are refused.
//
// Only a clear, typed reason refuses an archive: a header this reader does
// not follow (damaged, encrypted, a coder it does not know in an encoded
// header) leaves the archive to libarchive, which says what is wrong.

#include <cstdint>
#include <functional>
#include <string>

struct SevenZipJudgement {
    enum class Verdict {
        Readable,       // within every bound, or not judged (left to libarchive)
        NeedsMemory,    // decoding one folder needs more memory than allowed
        HeaderTooLarge, // its header, decoded, is too large to hold
        DeclaresTooMuch // counts or sizes no archive of its length can hold
    };
    Verdict verdict = Verdict::Readable;
    uint64_t amount = 0;  // the memory needed, the header's size, or the value declared
    std::string what;     // for people: what is too large
};

// Reads `size` bytes at `offset` of the archive (all its parts one after
// another): false when they are not all there.
using SevenZipRead = std::function<bool(uint64_t offset, void *buffer, size_t size)>;

// archiveSize: the bytes of the archive (every part); memoryLimit: the bytes
// one folder's decoding may need; headerLimit: the largest header (as
// stored, and decoded) that may be read into memory.
SevenZipJudgement judgeSevenZip(const SevenZipRead &read, uint64_t archiveSize, uint64_t memoryLimit,
                                uint64_t headerLimit);

// "3 GiB", "1.5 GiB", "64 MiB", "900 bytes".
std::string memoryText(uint64_t bytes);
