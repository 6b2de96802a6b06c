#pragma once
// The entries of an archive libarchive reads, as the extraction takes them
// one after another: each header's facts copied out of libarchive's
// (reused) entry, then the entry's data through its EntryCheck. Read on the
// run's own thread, or read along by one worker (a ReadAhead) ahead of it:
// the worker decodes and checks, and hands over each header, the verdict
// and, where the extraction needs them, the bytes; the extraction does the
// target tree and the outcomes in entry order either way.
//
// The worker reads an entry's data only when the extraction will (decided
// from the header alone: wantsData). Should the extraction still leave it
// unread (its file could not be made, the caller stopped), a failure that
// ends the archive in that data is told as the next header's failure, which
// is where reading on one thread meets it.

#include "ArchiveReader.h"
#include "EntryCheck.h"
#include "EntryPath.h"
#include "ReadAhead.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct archive_entry;

// One header as the extraction needs it, or how the headers ended.
struct OtherHeader : ReadAhead::Header {
    ArchiveReader::Next next = ArchiveReader::Next::End;
    std::string error;     // next is neither Entry nor End: what was said
    bool inputCut = false; // ... and whether the input ran out before it

    std::string raw;       // the name as stored
    std::string name;      // as listed
    mode_t type = 0;       // AE_IFREG, AE_IFDIR, ...
    bool hasHardlink = false;
    std::string hardlink;  // the entry it is a hard link to
    bool hasSymlink = false;
    std::string symlink;   // a symbolic link's target
    bool sizeSet = false;
    uint64_t size = 0;
    bool mtimeSet = false;
    int64_t mtime = 0;
    int64_t storedTime = 0;  // a single compressed file's (gzip's MTIME), 0 if none
    bool encrypted = false;  // its data needs a password
    bool hasCrc = false;     // a CRC-32 its data is compared with by us (rar, rar5)
    uint32_t crc = 0;

    bool folder() const;
};

// Its name as a path below the target: cleaned of unsafe parts, and as shown.
struct OtherPath {
    CleanPath clean;
    std::string shown;
};
OtherPath otherPath(const OtherHeader &h);

// What an entry is, once selected, by its header alone; File is read.
enum class OtherKind { Special, NoName, Folder, Encrypted, HardLink, SymLink, File };
OtherKind otherKind(const OtherHeader &h, const CleanPath &clean);

class OtherEntries {
public:
    using WantsData = std::function<bool(const OtherHeader &)>;

    // A smaller archive is decoded in a few milliseconds at most: a thread
    // of its own would cost more than it saves.
    static constexpr uint64_t kWorthReadingAlong = 256 * 1024;

    // reader: opened, its first header not taken; outlives this object.
    // listedAs: the archive's name a single compressed file is named after.
    OtherEntries(ArchiveReader &reader, std::string listedAs);
    ~OtherEntries();
    OtherEntries(const OtherEntries &) = delete;
    OtherEntries &operator=(const OtherEntries &) = delete;

    // From now on one worker reads along: the data of the entries wantsData
    // picks (called on the worker), their bytes handed over for all of them
    // (keepAll) or for those whose first bytes start an archive
    // (keepArchives). Called before the first next().
    void readAlong(WantsData wantsData, bool keepAll, bool keepArchives);
    // Ends the worker; the reader is not read any further.
    void stopReadingAlong();

    // Entry `index`'s header, taken in rising order from 0 (each once).
    const OtherHeader &next(size_t index);
    // The data of the entry given last, through its check and then to sink
    // (null: only checked); error says a failed verdict in words.
    CheckVerdict readData(const BlockSink *sink, std::string &error, uint64_t &length);
    // After the entry given last: whether the archive goes on past it; if
    // not, whether its input ran out, and what was said.
    bool canGoOn() const;
    bool inputCut() const;
    std::string error() const;

    int32_t format() const { return m_reader.format(); }
    int32_t filter() const { return m_reader.filter(); }

    // Reading along is on unless switched off (tests compare the two ways).
    static void allowReadingAlong(bool allowed);
    // Entries whose result came from a worker reading along, in all runs.
    static uint64_t takenFromReadingAlong();

    class AlongReader;

private:
    ArchiveReader &m_reader;
    const std::string m_listedAs;
    OtherHeader m_header;                  // read here: the one given last
    std::unique_ptr<OtherHeader> m_given;  // read along: the one given last
    std::unique_ptr<ReadAhead> m_along;
    size_t m_index = SIZE_MAX;  // of the entry given last
    bool m_resultTaken = true;  // its result was taken from the worker
    bool m_dataRead = false;    // its data went through readData()
    ReadAhead::Result m_result;  // read along: the entry's result
    OtherHeader m_failed;        // read along: a failure met in data left unread
};
