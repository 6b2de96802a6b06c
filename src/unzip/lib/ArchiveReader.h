#pragma once
// The container reader for every archive that is not a zip: libarchive,
// restricted to the formats we list (7z, rar, rar5, tar, iso9660, cab, lha,
// xar, cpio, ar, and a single compressed file), the kind found from the
// content by libarchive's bidders. gzip is decoded by our own layer
// (GzipSource, trailers checked); the other compressions by libarchive's
// filters, which check their own streams. This class only reads: where
// the entries go is the extraction's business (ExtractArchive.cpp).

#include "ArchiveVolumes.h"
#include "GzipSource.h"
#include "SevenZipHeaders.h"
#include "../unzip32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

class ArchiveReader {
public:
    enum class Opened {
        NotArchive,      // no format we read recognised it
        Archive,         // read its first header (or found it empty)
        NamesEncrypted,  // its names are hidden behind a password
        Truncated,       // cut short before its first entry
        TooLarge,        // decoding it would take more memory than allowed (tooLarge() says why)
        Unreadable       // recognised, but damaged beyond reading
    };
    enum class Next { Entry, End, Truncated, Damaged };

    // memoryLimit: the bytes of memory decoding one of its folders may take.
    explicit ArchiveReader(uint64_t memoryLimit = uint64_t(UZ_DECODE_MEMORY));
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // fd: the (first) part, open for reading; not owned.
    Opened open(int fd, uint64_t fileSize, const std::string &path, const ArchiveVolumes &volumes);

    // The header read by open() first, then each following one.
    Next next(archive_entry *&entry);
    // Decoded data of the current entry: a count, 0 at its end, -1 when
    // it failed (a check, a warning, a cut or damaged stream).
    ptrdiff_t read(void *buffer, size_t size);
    // After an entry's data was read: false when it lies in a gzip member
    // whose check failed (found by the first pass over the stream).
    bool dataTrusted() const;
    // Whether the format's declared size is the length of the decoded
    // data (xar declares what it stores).
    bool declaresLength() const { return m_format != UZ_FORMAT_XAR; }
    // The CRC-32 the current entry's header declares, where libarchive may
    // not compare it itself (rar and rar5): true and crc when there is one.
    bool declaredCrc(uint32_t &crc) const
    {
        crc = m_declaredCrc;
        return m_hasDeclaredCrc;
    }
    // From now on no entry's data is read: each read fails, but that of an
    // entry declared empty, which ends at once. Used to reach the entries
    // that lie past damage the archive cannot be read beyond.
    void readHeadersOnly();
    // After a failed read: whether the archive can go on to its next entry.
    bool canGoOn() const { return !m_fatal; }
    // After a failure: whether the input ran out before it.
    bool inputCut() const;

    // After Opened::TooLarge: what is too large, and how much.
    const SevenZipJudgement &tooLarge() const { return m_tooLarge; }

    int32_t format() const { return m_format; }  // a UzArchiveFormat
    int32_t filter() const { return m_filter; }  // a UzArchiveFilter
    // Whether the format or the compression around it checks the data.
    bool checksData() const;
    // What libarchive or our gzip layer said last, for people.
    std::string error() const;
    // A single compressed file's stored name (gzip's FNAME), "" if none.
    std::string storedName() const;
    // Its stored time (gzip's MTIME), 0 if none.
    int64_t storedTime() const;

    // libarchive's read callbacks (a plain file, or our gzip layer).
    struct Input;

private:
    bool start();
    ptrdiff_t zeros(void *buffer, size_t size, uint64_t gap);
    // A 7z's start header against the bytes there are (a header beyond
    // them: cut short or a part missing; a huge one: too large).
    bool sevenZipHeaderFits(const unsigned char *head, size_t size, Opened &why);
    void close();

    uint64_t m_memoryLimit;
    SevenZipJudgement m_tooLarge;
    int m_fd = -1;
    uint64_t m_fileSize = 0;
    std::vector<std::string> m_parts;
    bool m_gzip = false;
    GzipSource::Scan m_gzipScan;  // a first pass over the gzip stream
    archive *m_archive = nullptr;
    std::unique_ptr<Input> m_input;
    archive_entry *m_first = nullptr;  // read by open(), handed out by next()
    int m_firstStatus = 0;
    bool m_firstTaken = false;
    bool m_fatal = false;
    bool m_headersOnly = false;
    int32_t m_format = 0;
    int32_t m_filter = 0;
    // The current entry's data: the block under way and where it is.
    const char *m_block = nullptr;
    size_t m_blockLeft = 0;
    uint64_t m_blockOffset = 0;
    uint64_t m_position = 0;   // bytes of the entry handed out
    uint64_t m_sparseEnd = 0;  // its size: a hole at its end reads as zeros
    bool m_declaredEmpty = false;  // its size is declared, and is 0
    bool m_hasDeclaredCrc = false;
    uint32_t m_declaredCrc = 0;
    std::string m_ownError;  // a reason of ours, before libarchive was asked
};
