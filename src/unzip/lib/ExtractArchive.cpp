// Extracting (or testing, or listing) an archive that is not a zip: the
// entries libarchive reads (ArchiveReader) go to the same target code as a
// zip's (ExtractTarget.cpp), each entry's decoded bytes through EntryCheck,
// and every entry gets exactly one outcome.

#include "ExtractRun.h"

#include "ArchiveReader.h"
#include "EntryCheck.h"
#include "EntryStream.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = 256 * 1024;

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

// A symbolic link's target, as the data of the file that holds it.
class TextStream final : public EntryStream {
public:
    explicit TextStream(const char *text) : m_text(text), m_left(std::strlen(text)) {}
    int64_t read(char *buffer, size_t size) override
    {
        const size_t n = std::min(size, m_left);
        std::memcpy(buffer, m_text, n);
        m_text += n;
        m_left -= n;
        return int64_t(n);
    }
    bool finish() override { return true; }

private:
    const char *m_text;
    size_t m_left;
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

bool storesPlainly(int32_t format, int32_t filter)
{
    return filter == UZ_FILTER_NONE
           && (format == UZ_FORMAT_TAR || format == UZ_FORMAT_CPIO || format == UZ_FORMAT_AR
               || format == UZ_FORMAT_ISO9660);
}

} // namespace

bool ExtractRun::runOtherFormat(int &rc)
{
    const ArchiveVolumes volumes = findVolumes(m_archive);
    if (volumes.isLaterPart()) {
        // Listed with its first part: nothing of its own.
        const bool firstThere = ::access(volumes.first.c_str(), R_OK) == 0;
        problem("note [" + m_archive + "]:  a later part of " + volumes.first
                + (firstThere ? ", listed with it" : ", which is missing"));
        outcome(firstThere ? UZ_OUT_LATER_VOLUME : UZ_OUT_VOLUME_MISSING, -1, 0, 0, volumes.first.c_str());
        if (!firstThere)
            m_severe = true;
        rc = resultCode();
        return true;
    }
    ArchiveReader reader(decodeMemory());
    const ArchiveReader::Opened opened = reader.open(m_fd, m_fileSize, m_archive, volumes);
    if (opened == ArchiveReader::Opened::NotArchive)
        return false;
    m_otherFormat = true;
    m_dir = ZipDirectory();
    if (m_callbacks)
        m_callbacks->cchComment = 0;
    outcome(UZ_OUT_FORMAT, -1, reader.format(), reader.filter());
    if (!reader.checksData())
        outcome(UZ_OUT_NO_CHECKSUM, -1);
    const std::string where = "warning [" + m_archive + "]:  ";
    if (!volumes.missing.empty()) {
        problem(where + "part " + volumes.missing + " is missing");
        m_damaged = true;
        outcome(UZ_OUT_VOLUME_MISSING, -1, 0, 0, volumes.missing.c_str());
    }
    switch (opened) {
    case ArchiveReader::Opened::NamesEncrypted:
        problem("skipping: " + m_archive + "  names are encrypted: unable to get password");
        outcome(UZ_OUT_NAMES_ENCRYPTED, -1);
        m_passwordSkipped = true;
        rc = resultCode();
        return true;
    case ArchiveReader::Opened::TooLarge:
        tooLarge(reader.tooLarge());
        rc = resultCode();
        return true;
    case ArchiveReader::Opened::Truncated:
    case ArchiveReader::Opened::Unreadable:
        archiveCut(reader, 0, opened == ArchiveReader::Opened::Truncated, volumes);
        rc = resultCode();
        return true;
    default:
        break;
    }

    const bool listing = m_options.ListOnly != 0;
    const bool testing = !listing && m_options.TestOnly != 0;
    if (!listing && !testing) {
        const char *dir = m_options.lpszExtractDir;
        if (!m_tree.open(dir && *dir ? dir : ".")) {
            const int error = errno;
            problem("error: cannot create or open the target folder " + m_tree.root() + ": "
                    + std::strerror(error));
            outcome(UZ_OUT_TARGET_UNUSABLE, -1, error);
            rc = UZ_PARAM;
            return true;
        }
    }
    size_t index = 0;
    for (; !m_stopped; ++index) {
        archive_entry *entry = nullptr;
        const ArchiveReader::Next next = reader.next(entry);
        if (next == ArchiveReader::Next::End)
            break;
        if (next != ArchiveReader::Next::Entry) {
            archiveCut(reader, index, next == ArchiveReader::Next::Truncated, volumes);
            // Reading on may have failed on the data before this header
            // rather than on the header itself.
            if (index > 0 && !m_stopped)
                entriesPastDamage(index, volumes);
            break;
        }
        otherEntry(reader, entry, index);
        if (!reader.canGoOn() && !m_stopped) {
            // The entry's data ran into the failure: the entries before it
            // are all there is.
            archiveCut(reader, index, reader.inputCut(), volumes);
            entriesPastDamage(index + 1, volumes);
            break;
        }
    }
    if (index == 0 && !m_stopped && !m_damaged && !m_severe) {
        problem("warning [" + m_archive + "]:  archive is empty");
        m_warned = true;
    }
    m_otherFormat = false;
    rc = resultCode();
    return true;
}

void ExtractRun::archiveCut(const ArchiveReader &reader, size_t entriesRead, bool cut, const ArchiveVolumes &volumes)
{
    const std::string where = "error [" + m_archive + "]:  ";
    const std::string why = reader.error();
    if (cut && volumes.multiPart) {
        // A part's end where more was to come: the next part is missing
        // (a gap before it was said already).
        if (volumes.missing.empty()) {
            problem(where + "the archive goes on beyond " + volumes.parts.back() + ": part "
                    + volumes.following + " is missing");
            outcome(UZ_OUT_VOLUME_MISSING, -1, 0, 0, volumes.following.c_str());
        }
        if (entriesRead == 0)
            m_severe = true;
        else
            m_damaged = true;
        return;
    }
    if (cut) {
        problem(where + "the archive is cut short (truncated?); " + std::to_string(entriesRead)
                + " entries read whole before the cut");
        outcome(UZ_OUT_TRUNCATED, -1, int64_t(entriesRead));
        m_damaged = true;
        return;
    }
    const std::string detail = entriesRead == 0 ? why : "damaged after " + std::to_string(entriesRead)
                                                            + " entries: " + why;
    problem(where + detail);
    outcome(UZ_OUT_UNREADABLE, -1, int64_t(entriesRead), 0, detail.c_str());
    if (entriesRead == 0)
        m_severe = true;
    else
        m_damaged = true;
}

// A failure in one entry's data leaves libarchive unable to go on, yet the
// headers after it may still be read (7z and cab keep them all together;
// a listing shows them). A second reader goes through the headers alone and
// each entry past the failed one gets its outcome: a loss for every entry
// whose data was to be read, what it is for the others (folders, links).
void ExtractRun::entriesPastDamage(size_t first, const ArchiveVolumes &volumes)
{
    ArchiveReader rest(decodeMemory());
    if (rest.open(m_fd, m_fileSize, m_archive, volumes) != ArchiveReader::Opened::Archive)
        return;
    rest.readHeadersOnly();
    for (size_t index = 0; !m_stopped; ++index) {
        archive_entry *entry = nullptr;
        if (rest.next(entry) != ArchiveReader::Next::Entry)
            return;  // the headers end here too: the cut was said already
        if (index >= first)
            otherEntry(rest, entry, index);
    }
}

void ExtractRun::otherEntry(ArchiveReader &reader, archive_entry *entry, size_t index)
{
    const char *raw = archive_entry_pathname(entry);
    const char *utf8 = archive_entry_pathname_utf8(entry);
    // Names are carried as the archive's bytes when they read as UTF-8
    // (tar, cpio); formats that keep Unicode names (7z, rar5, xar, Joliet)
    // give them through libarchive's conversion.
    const char *name = raw && validUtf8(raw) ? raw : utf8 ? utf8 : raw ? raw : "";
    m_otherRaw = raw ? raw : name;
    m_otherName = reader.format() == UZ_FORMAT_RAW
                      ? singleFileName(m_nest ? m_nest->leafName : m_archive, reader.storedName()) : name;

    const mode_t type = archive_entry_filetype(entry);
    const bool folder = type == AE_IFDIR;
    const char *hardlink = archive_entry_hardlink(entry);
    std::string full = m_otherName;
    if (folder && (full.empty() || full.back() != '/'))
        full += '/';
    const CleanPath clean = cleanEntryPath(full, false);
    const std::string relative = joinParts(clean.parts, clean.parts.size());
    const std::string shown = relative + (clean.isFolder && !relative.empty() ? "/" : "");

    zip_stat_t st;
    zip_stat_init(&st);
    st.name = m_otherName.c_str();
    st.index = index;
    st.valid = ZIP_STAT_NAME | ZIP_STAT_INDEX;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
        st.size = uint64_t(archive_entry_size(entry));
        st.valid |= ZIP_STAT_SIZE;
    }
    if (archive_entry_mtime_is_set(entry)) {
        st.mtime = archive_entry_mtime(entry);
        st.valid |= ZIP_STAT_MTIME;
    } else if (reader.storedTime() > 0) {
        st.mtime = time_t(reader.storedTime());
        st.valid |= ZIP_STAT_MTIME;
    } else {
        // No time of its own (a single compressed file): the archive's.
        struct stat archiveStat {};
        if (fstat(m_fd, &archiveStat) == 0) {
            st.mtime = archiveStat.st_mtime;
            st.valid |= ZIP_STAT_MTIME;
        }
    }

    m_current = int64_t(index);
    m_cleaned = clean.droppedUnsafe;
    m_sizesDisagree = false;
    m_writeErrno = 0;
    if (!selected(shown)) {
        if (!m_options.ListOnly)
            outcome(UZ_OUT_NOT_SELECTED, int64_t(index));
        return;
    }
    ++m_matched;
    if (!askToContinue(shown))
        return;
    if (m_callbacks) {
        m_callbacks->NumMembers += 1;
        m_callbacks->TotalSize += st.size;
    }
    if (m_options.ListOnly) {
        listEntry(st, shown, folder);
        return;
    }
    if (!hardlink && (type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK)) {
        problem("skipping: " + shown + "  a device, FIFO or socket is not created");
        outcome(UZ_OUT_SPECIAL_FILE, int64_t(index));
        return;
    }
    if (clean.parts.empty()) {
        if (!clean.isFolder || clean.droppedUnsafe) {
            problem("skipping: \"" + m_otherName + "\"  no usable name left after removing unsafe parts");
            m_warned = true;
            outcome(UZ_OUT_UNSAFE_SKIPPED, int64_t(index));
        } else {
            outcome(UZ_OUT_FOLDER, int64_t(index));
        }
        return;
    }
    if (clean.droppedUnsafe) {
        problem("warning:  skipped \"../\", root or drive path component(s) in " + m_otherName);
        m_warned = true;
    }
    if (folder) {
        if (m_options.TestOnly || !m_options.UseFolderNames) {
            outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : UZ_OUT_FOLDER, int64_t(index));
            return;
        }
        if (m_tree.folder(clean.parts, clean.parts.size()) < 0) {
            const int error = errno;
            problem("error: cannot create folder " + shown + ": " + std::strerror(error));
            m_warned = true;
            outcome(UZ_OUT_NOT_WRITTEN, int64_t(index), error);
        } else {
            say("   creating: " + shown);
            outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : UZ_OUT_FOLDER, int64_t(index));
        }
        return;
    }
    if (archive_entry_is_data_encrypted(entry)) {
        problem("skipping: " + shown + "  unable to get password");
        m_passwordSkipped = true;
        outcome(UZ_OUT_ENCRYPTED, int64_t(index));
        return;
    }
    // A hard link with no data of its own names an entry before it.
    if (hardlink && !(st.valid & ZIP_STAT_SIZE && st.size > 0)) {
        linkEntry(clean, shown, hardlink, st);
        return;
    }
    if (type == AE_IFLNK) {
        // As a zip's symbolic link: a file holding its target.
        const char *target = archive_entry_symlink(entry);
        writeOtherFile(nullptr, target ? target : "", clean, shown, st, reader);
        return;
    }
    if (m_nest && !withinBudget(st))
        return;
    writeOtherFile(&reader, nullptr, clean, shown, st, reader);
}

void ExtractRun::linkEntry(const CleanPath &clean, const std::string &shown, const char *linkTarget,
                           const zip_stat_t &st)
{
    const CleanPath to = cleanEntryPath(linkTarget, false);
    const std::string toPath = joinParts(to.parts, to.parts.size());
    if (to.parts.empty() || m_extractedFiles.count(toPath) == 0) {
        problem("error: " + shown + "  hard link to " + linkTarget + ", which was not extracted - skipped");
        m_damaged = true;
        outcome(UZ_OUT_MISSING, m_current);
        return;
    }
    if (m_options.TestOnly) {
        outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : UZ_OUT_EXTRACTED, m_current);
        ++m_written;
        return;
    }
    Target t;
    chooseTarget(clean, t);
    CleanPath fromClean = to;
    Target from;
    chooseTarget(fromClean, from);
    if (!createTarget(t, st))
        return;
    discardNew(t.folderFd, t.leaf(), t.outFd);
    if (t.exists)
        unlinkat(t.folderFd, t.leaf(), 0);
    // The tree keeps a bounded number of folders open and may close them
    // all on the next call: the target's folder is held by a copy.
    const int fromTree = m_tree.folder(*from.parts, from.parts->size() - 1);
    const int fromFolder = fromTree < 0 ? -1 : fcntl(fromTree, F_DUPFD_CLOEXEC, 0);
    const int toFolder = fromFolder < 0 ? -1 : m_tree.folder(*t.parts, t.parts->size() - 1);
    const bool linked = toFolder >= 0 && linkat(fromFolder, from.leaf(), toFolder, t.leaf(), 0) == 0;
    const int error = errno;
    if (fromFolder >= 0)
        ::close(fromFolder);
    if (!linked) {
        notCreated(t.path, error);
        return;
    }
    ++m_written;
    m_extractedFiles.insert(joinParts(clean.parts, clean.parts.size()));
    say("    linking: " + t.path + "  (hard link to " + from.path + ")");
    outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : UZ_OUT_EXTRACTED, m_current);
}

void ExtractRun::writeOtherFile(ArchiveReader *data, const char *text, const CleanPath &clean,
                                const std::string &shown, const zip_stat_t &st, ArchiveReader &reader)
{
    const bool testing = m_options.TestOnly != 0;
    Target t;
    chooseTarget(clean, t);
    if (!testing && !createTarget(t, st))
        return;
    if (!testing && t.outFd < 0 && !recreateTarget(t))
        return;

    // The format's own checks happen as libarchive decodes; what it only
    // warns about, and the declared length, are checked by EntryCheck.
    uint32_t crc = 0;
    const bool hasCrc = data && reader.declaredCrc(crc);
    EntryCheck check(data && reader.declaresLength() && (st.valid & ZIP_STAT_SIZE) ? st.size : EntryCheck::kNoLength,
                     hasCrc, crc);
    ArchiveEntryStream fromArchive(reader);
    TextStream fromText(text ? text : "");
    EntryStream &stream = data ? static_cast<EntryStream &>(fromArchive) : fromText;
    std::string error;
    bool diskFull = false;
    uint64_t sinceCheck = 0;
    // With nesting: the first bytes say whether the content is an archive,
    // and then every byte is held as it passes.
    std::unique_ptr<ContentLook> look;
    if (data && nesting() && !testing)
        look = lookAtContent((st.valid & ZIP_STAT_SIZE) ? st.size : UINT64_MAX, nullptr);
    bool overBudget = false;
    // Inside an archive within an archive, data with no declared size to
    // charge beforehand is charged as it is decoded.
    const bool chargeAsDecoded = m_nest && data && !(st.valid & ZIP_STAT_SIZE);
    auto store = [&](const char *bytes, size_t size) {
        if (chargeAsDecoded) {
            if (uint64_t(size) > m_shared->budgetLeft) {
                overBudget = true;
                return false;
            }
            m_shared->budgetLeft -= uint64_t(size);
        }
        if (look)
            look->feed(bytes, size);
        return t.outFd < 0 || m_options.StoreNothing || storeChunk(t.outFd, bytes, size, sinceCheck, error, diskFull);
    };
    const BlockSink sink(store);
    std::vector<char> &buffer = dataBuffer();
    const bool looking = t.outFd >= 0 || chargeAsDecoded || look;
    bool ok = readThrough(stream, check, buffer.data(), buffer.size(), looking ? &sink : nullptr, error)
              == CheckVerdict::Passed;
    if (overBudget) {
        keepOrDiscard(t, st, false, error, diskFull);
        problem("skipping: " + shown + "  (" + m_nest->chain + ") the byte budget for archives within archives is spent");
        m_warned = true;
        outcome(UZ_OUT_OVER_BUDGET, m_current);
        return;
    }
    if (ok && m_options.StoreNothing && t.outFd >= 0 && ftruncate(t.outFd, off_t(check.length())) != 0) {
        ok = false;
        m_writeErrno = errno;
        error = std::strerror(errno);
    }
    ok = keepOrDiscard(t, st, ok, error, diskFull);
    if (!ok) {
        problem("error: " + (testing ? shown : t.path) + "  " + error + " - file not kept");
        if (diskFull)
            m_diskFull = true;
        else if (m_writeErrno != 0)
            m_warned = true;
        else
            m_damaged = true;
        failedOutcome(size_t(m_current), diskFull);
        return;
    }
    ++m_written;
    m_extractedFiles.insert(joinParts(clean.parts, clean.parts.size()));
    outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : UZ_OUT_EXTRACTED, m_current);
    if (look) {
        look->end();
        if (look->archive())
            afterArchiveContent(t, look->held());
        look.reset();
    }
    if (!saying())
        return;
    if (testing)
        say("    testing: " + shown + "   OK");
    else if (!data)
        say("    linking: " + t.path + "  (symbolic link kept as a file holding its target)");
    else
        say((storesPlainly(reader.format(), reader.filter()) ? " extracting: " : "  inflating: ") + t.path);
}
