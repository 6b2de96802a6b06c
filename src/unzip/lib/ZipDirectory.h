#pragma once
// Our own reading of an archive's structure, the one every decision rests
// on: the end record (found the way Info-ZIP finds it), the central
// directory read as far as it goes, each entry's local header, which
// entries share data, and, when no central directory can be read at all,
// the entries recoverable from their local headers. Tolerant where careful
// extractors are (a comment cut short, an end record that claims too much,
// one odd name); strict where safety needs it (sizes, overlaps).

#include "EndRecord.h"
#include "ZipNames.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

class ArchiveView;

struct ZipEntry {
    std::string name;            // as text, once nameForm is Text (ZipNames.h)
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;    // of its local header, in the file
    uint64_t dataOffset = 0;     // of its data, when the local header is there
    time_t mtime = 0;
    uint32_t crc = 0;
    uint32_t dosTime = 0;        // time in the low 16 bits, date in the high
    uint32_t external = 0;
    int32_t compMethod = 0;      // the compression method behind any AES layer
    uint16_t madeBy = 0;         // version made by: the system in the high byte
    uint16_t flags = 0;
    uint16_t method = 0;         // as stored (99 for WinZip AES)
    uint16_t encryption = 0;     // ZIP_EM_* (libzip's names)
    uint16_t disk = 0;           // the part of a split archive its local header is on
    bool localHeaderFound = false;
    bool overlapping = false;    // its data lies in another entry's
    NameForm nameForm = NameForm::Text;
    // The WinZip AES extra field's data, for libzip (a million entries make
    // every byte here count: no string of its own).
    static constexpr size_t kAesFieldSize = 7;
    bool hasAesField = false;
    char aesField[kAesFieldSize] = {};
};

struct ZipDirectory {
    enum class Source { None, CentralDirectory, LocalHeaders };
    Source source = Source::None;
    EndRecord end;
    std::vector<ZipEntry> entries;
    bool hasComment = false;
    bool commentTruncated = false;    // its length runs past the end of the file
    bool directoryElsewhere = false;  // not where the end record's sizes put it
    uint64_t claimedEntries = 0;      // what the end record says
    // When recovering: whether the scan stopped at an incomplete entry
    // rather than at the start of a central directory.
    bool recoveryCut = false;
    NamesDecision names;  // how names without the UTF-8 flag were read
    // The names as stored, for the entries (in index order) whose text
    // differs from them; every other entry's text is its stored name.
    std::vector<std::pair<size_t, std::string>> storedNames;
    const std::string &storedName(size_t index) const;
};

// view must show the file as it is (no patches). Names without the UTF-8
// flag are left as their bytes until decideEntryNames reads them, all in one
// encoding (ZipNames.h).
ZipDirectory readZipDirectory(ArchiveView &view, int fd, uint64_t fileSize);

// Encryption and the real compression method, from the flags and the WinZip
// AES field, as libzip reads them (method and flags must be set).
void readEntryEncryption(ZipEntry &e, const unsigned char *extra, size_t extraLength);

// The modification time of a DOS date and time, in local time, as libzip
// computes it.
time_t dosTimeToUnix(uint16_t time, uint16_t date);
