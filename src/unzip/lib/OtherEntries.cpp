#include "OtherEntries.h"

#include "EntryStream.h"
#include "InnerArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kBufferSize = 256 * 1024;
// How far a worker reading along may run ahead: entries, and bytes handed
// over and not yet taken (a larger entry's go over a block at a time).
constexpr size_t kAlongWindow = 1024;
constexpr size_t kAlongBytes = 16 * 1024 * 1024;

std::atomic<bool> g_alongAllowed{true};
std::atomic<uint64_t> g_alongTaken{0};

std::vector<char> &dataBuffer()
{
    static thread_local std::vector<char> buffer(kBufferSize);
    return buffer;
}

// An entry's data as libarchive decodes it, checked like a zip entry's:
// a failed read is told in libarchive's words, and at its end the gzip
// stream around it must have passed its own check.
class ArchiveEntryStream final : public EntryStream {
public:
    explicit ArchiveEntryStream(ArchiveReader &reader) : m_reader(reader) {}
    int64_t read(char *buffer, size_t size) override
    {
        const ptrdiff_t n = m_reader.read(buffer, size);
        if (n < 0) {
            m_error = m_reader.error();
            if (m_error.empty())
                m_error = "the data cannot be read";
        }
        return n;
    }
    bool finish() override
    {
        if (m_reader.dataTrusted())
            return true;
        m_error = "the gzip stream holding it fails its check";
        return false;
    }

private:
    ArchiveReader &m_reader;
};

bool validUtf8(const char *text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        int follow = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (follow < 0)
            return false;
        ++p;
        for (; follow > 0; --follow, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// The name a single compressed file is listed under: the one gzip stored,
// else the archive's own name without its compression's suffix.
std::string singleFileName(const std::string &archive, const std::string &stored)
{
    if (!stored.empty())
        return stored;
    const size_t slash = archive.rfind('/');
    std::string name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        std::string suffix = name.substr(dot + 1);
        for (char &c : suffix)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        static const char *const kSuffixes[] = {"gz", "z", "bz2", "xz", "zst", "lz4", "lz", "lzma"};
        for (const char *s : kSuffixes)
            if (suffix == s)
                return name.substr(0, dot);
        if (suffix == "tgz" || suffix == "tbz2" || suffix == "txz")
            return name.substr(0, dot) + ".tar";
    }
    return name;
}

// What the reader says next, copied out of the entry libarchive reuses.
void describe(OtherHeader &h, ArchiveReader &reader, ArchiveReader::Next next, archive_entry *entry,
              const std::string &listedAs)
{
    h.next = next;
    if (next != ArchiveReader::Next::Entry) {
        h.error = reader.error();
        h.inputCut = next == ArchiveReader::Next::Truncated;
        return;
    }
    const char *raw = archive_entry_pathname(entry);
    const char *utf8 = archive_entry_pathname_utf8(entry);
    // Names are carried as the archive's bytes when they read as UTF-8
    // (tar, cpio); formats that keep Unicode names (7z, rar5, xar, Joliet)
    // give them through libarchive's conversion.
    const char *name = raw && validUtf8(raw) ? raw : utf8 ? utf8 : raw ? raw : "";
    h.raw = raw ? raw : name;
    h.name = reader.format() == UZ_FORMAT_RAW ? singleFileName(listedAs, reader.storedName()) : name;
    h.type = archive_entry_filetype(entry);
    const char *hardlink = archive_entry_hardlink(entry);
    h.hasHardlink = hardlink != nullptr;
    h.hardlink = hardlink ? hardlink : "";
    const char *symlink = archive_entry_symlink(entry);
    h.hasSymlink = symlink != nullptr;
    h.symlink = symlink ? symlink : "";
    h.sizeSet = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
    h.size = h.sizeSet ? uint64_t(archive_entry_size(entry)) : 0;
    h.mtimeSet = archive_entry_mtime_is_set(entry) != 0;
    h.mtime = h.mtimeSet ? int64_t(archive_entry_mtime(entry)) : 0;
    h.storedTime = reader.storedTime();
    h.encrypted = archive_entry_is_data_encrypted(entry) > 0;
    h.hasCrc = reader.declaredCrc(h.crc);
}

// The format's own checks happen as libarchive decodes; what it only warns
// about or never compares (a stored rar entry's CRC), and the declared
// length, are checked here.
EntryCheck checkFor(const ArchiveReader &reader, const OtherHeader &h)
{
    return EntryCheck(reader.declaresLength() && h.sizeSet ? h.size : EntryCheck::kNoLength, h.hasCrc, h.crc);
}

} // namespace

bool OtherHeader::folder() const
{
    return type == AE_IFDIR;
}

OtherPath otherPath(const OtherHeader &h)
{
    std::string full = h.name;
    if (h.folder() && (full.empty() || full.back() != '/'))
        full += '/';
    OtherPath p;
    p.clean = cleanEntryPath(full, false);
    const std::string relative = joinParts(p.clean.parts, p.clean.parts.size());
    p.shown = relative + (p.clean.isFolder && !relative.empty() ? "/" : "");
    return p;
}

OtherKind otherKind(const OtherHeader &h, const CleanPath &clean)
{
    if (!h.hasHardlink && (h.type == AE_IFCHR || h.type == AE_IFBLK || h.type == AE_IFIFO || h.type == AE_IFSOCK))
        return OtherKind::Special;
    if (clean.parts.empty())
        return OtherKind::NoName;
    if (h.folder())
        return OtherKind::Folder;
    if (h.encrypted)
        return OtherKind::Encrypted;
    // A hard link with no data of its own names an entry before it.
    if (h.hasHardlink && !(h.sizeSet && h.size > 0))
        return OtherKind::HardLink;
    if (h.type == AE_IFLNK)
        return OtherKind::SymLink;
    return OtherKind::File;
}

// The worker's side: each header, then the data the extraction will want.
class OtherEntries::AlongReader final : public ReadAhead::Reader {
public:
    AlongReader(ArchiveReader &reader, const std::string &listedAs, WantsData wantsData, bool keepAll,
                bool keepArchives, const std::atomic<bool> &abandoned)
        : m_reader(reader), m_listedAs(listedAs), m_wantsData(std::move(wantsData)), m_keepAll(keepAll),
          m_keepArchives(keepArchives), m_abandoned(abandoned), m_buffer(kBufferSize)
    {
    }

    ReadAhead::Result read(size_t, ReadAhead::Handover &handover) override
    {
        auto h = std::make_unique<OtherHeader>();
        archive_entry *entry = nullptr;
        const ArchiveReader::Next next = m_reader.next(entry);
        describe(*h, m_reader, next, entry, m_listedAs);
        ReadAhead::Result r;
        r.verdict = CheckVerdict::Passed;
        if (next != ArchiveReader::Next::Entry) {
            r.last = true;
            handover.announce(std::move(h));
            return r;
        }
        const bool wanted = m_wantsData(*h);
        EntryCheck check = checkFor(m_reader, *h);
        ArchiveHead head(h->sizeSet ? h->size : UINT64_MAX);
        handover.announce(std::move(h));
        if (!wanted)
            return r;
        ArchiveEntryStream stream(m_reader);
        // Bytes go over while the head cannot yet tell (the chunk it tells
        // in whole), and all of them once it tells an archive: the
        // extraction's own look at them then decides the same way.
        auto pass = [&](const char *data, size_t size) {
            if (m_keepAll)
                return handover.pass(data, size);
            if (!head.decided()) {
                head.take(data, size);
                return handover.pass(data, size);
            }
            return !head.archive() || handover.pass(data, size);
        };
        const BlockSink sink(pass);
        r.verdict = readThrough(stream, check, m_buffer.data(), m_buffer.size(),
                                m_keepAll || m_keepArchives ? &sink : nullptr, r.error, &m_abandoned);
        r.length = check.length();
        r.sourceFailed = !m_reader.canGoOn();
        r.sourceCut = m_reader.inputCut();
        r.sourceError = m_reader.error();
        r.last = r.sourceFailed;
        return r;
    }

private:
    ArchiveReader &m_reader;
    const std::string &m_listedAs;
    const WantsData m_wantsData;
    const bool m_keepAll;
    const bool m_keepArchives;
    const std::atomic<bool> &m_abandoned;
    std::vector<char> m_buffer;
};

OtherEntries::OtherEntries(ArchiveReader &reader, std::string listedAs)
    : m_reader(reader), m_listedAs(std::move(listedAs))
{
}

OtherEntries::~OtherEntries()
{
    stopReadingAlong();
}

void OtherEntries::allowReadingAlong(bool allowed)
{
    g_alongAllowed = allowed;
}

uint64_t OtherEntries::takenFromReadingAlong()
{
    return g_alongTaken.load();
}

void OtherEntries::readAlong(WantsData wantsData, bool keepAll, bool keepArchives)
{
    if (!g_alongAllowed)
        return;
    auto make = [this, wantsData = std::move(wantsData), keepAll,
                 keepArchives](const std::atomic<bool> &abandoned) -> std::unique_ptr<ReadAhead::Reader> {
        return std::make_unique<AlongReader>(m_reader, m_listedAs, wantsData, keepAll, keepArchives, abandoned);
    };
    m_along = std::make_unique<ReadAhead>(make, std::vector<char>(), SIZE_MAX, 1, kAlongWindow, kAlongBytes, true);
    m_along->countTakenIn(&g_alongTaken);
}

void OtherEntries::stopReadingAlong()
{
    m_along.reset();
}

const OtherHeader &OtherEntries::next(size_t index)
{
    if (!m_along) {
        archive_entry *entry = nullptr;
        const ArchiveReader::Next next = m_reader.next(entry);
        m_header = OtherHeader();
        describe(m_header, m_reader, next, entry, m_listedAs);
        return m_header;
    }
    if (!m_resultTaken) {
        m_result = m_along->take(m_index);
        m_resultTaken = true;
        if (!m_dataRead && m_result.sourceFailed) {
            // Its data was read here and failed so that nothing after it
            // can be read: on one thread, skipping it to this header would
            // have failed the same way.
            m_failed = OtherHeader();
            m_failed.next = m_result.sourceCut ? ArchiveReader::Next::Truncated : ArchiveReader::Next::Damaged;
            m_failed.error = m_result.sourceError;
            m_failed.inputCut = m_result.sourceCut;
            return m_failed;
        }
    }
    m_index = index;
    m_dataRead = false;
    m_resultTaken = false;
    std::unique_ptr<ReadAhead::Header> header = m_along->takeHeader(index);
    m_given.reset(static_cast<OtherHeader *>(header.release()));
    if (!m_given) {
        // The worker ended without it (only when abandoned).
        m_given = std::make_unique<OtherHeader>();
        m_given->next = ArchiveReader::Next::Damaged;
        m_given->error = "the archive could not be read on";
    }
    return *m_given;
}

CheckVerdict OtherEntries::readData(const BlockSink *sink, std::string &error, uint64_t &length)
{
    if (!m_along) {
        EntryCheck check = checkFor(m_reader, m_header);
        ArchiveEntryStream stream(m_reader);
        std::vector<char> &buffer = dataBuffer();
        const CheckVerdict verdict = readThrough(stream, check, buffer.data(), buffer.size(), sink, error);
        length = check.length();
        return verdict;
    }
    bool refused = false;
    if (sink) {
        std::vector<char> block;
        while (!refused && m_along->takeBytes(m_index, block))
            refused = !(*sink)(block.data(), block.size());
    }
    m_result = m_along->take(m_index);
    m_resultTaken = true;
    // Bytes refused part way leave the rest of the data unread, as here.
    m_dataRead = !refused;
    length = m_result.length;
    if (refused)
        return CheckVerdict::Stopped;
    if (m_result.verdict != CheckVerdict::Passed)
        error = m_result.error;
    return m_result.verdict;
}

bool OtherEntries::canGoOn() const
{
    if (!m_along)
        return m_reader.canGoOn();
    return !(m_dataRead && m_result.sourceFailed);
}

bool OtherEntries::inputCut() const
{
    return m_along ? m_result.sourceCut : m_reader.inputCut();
}

std::string OtherEntries::error() const
{
    return m_along ? m_result.sourceError : m_reader.error();
}
