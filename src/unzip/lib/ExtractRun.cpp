/*
 * Drives one run over an archive: `run()` opens the file and chooses libarchive or the zip reader
 * by its first bytes, each falling back on the other. For a zip it reads the directory, opens the
 * target tree unless listing or testing, may start read-ahead and worker helpers, then passes
 * every entry through `handleEntry` in order. `handleEntry` cleans the entry's path, lets
 * `beginEntry` filter it and ask the caller, and then lists it, skips it, makes a folder or
 * extracts it. Per-run flags such as `m_warned`, `m_damaged` and `m_stopped` build up along the
 * way and are turned into the return value by `resultCode()`. The libzip handle is opened only
 * when first asked for.
 */
#include "ExtractRun.h"

#include "EntryStream.h"
#include "CheckAhead.h"
#include "FileFinisher.h"
#include "LibzipDirectory.h"
#include "ZipFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Names a compression method for the listing callback; an unlisted code is shown with its number,
// so method 99 gives "Unk:99".
std::string methodName(int32_t method)
{
    switch (method) {
    case ZIP_CM_STORE: return "Stored";
    case ZIP_CM_SHRINK: return "Shrunk";
    case ZIP_CM_REDUCE_1: case ZIP_CM_REDUCE_2: case ZIP_CM_REDUCE_3: case ZIP_CM_REDUCE_4: return "Reduced";
    case ZIP_CM_IMPLODE: return "Imploded";
    case ZIP_CM_DEFLATE: return "Deflated";
    case ZIP_CM_DEFLATE64: return "Deflate64";
    case ZIP_CM_BZIP2: return "BZip2";
    case ZIP_CM_LZMA: return "LZMA";
    case kMethodZstd: return "Zstd";
    case ZIP_CM_XZ: return "XZ";
    case ZIP_CM_PPMD: return "PPMd";
    default: return "Unk:" + std::to_string(method);
    }
}

namespace {

// The signatures of the formats libarchive reads for us, at the file's
// start (a tar's at 257). A zip, or a file of none of these, goes to our
// zip reader first.
bool otherArchiveAtStart(int fd)
{
    // The buffer starts zeroed and only the bytes actually read are tested. `pread` at offset 0
    // leaves the descriptor's position untouched. An empty file or a read error gives false, so
    // such a file goes to the zip reader first.
    unsigned char head[kArchiveHeadBytes] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    return got > 0 && startsLikeOtherArchive(head, size_t(got));
}

// Clamps a 64-bit size to the listing callback's 32-bit field: any size above `UZ_SIZE_SATURATED`
// is reported as that value rather than wrapping.
uint32_t saturated(uint64_t size)
{
    return size > UZ_SIZE_SATURATED ? UZ_SIZE_SATURATED : uint32_t(size);
}

} // namespace

// The include and exclude lists are taken by value and moved into the run.
ExtractRun::ExtractRun(const DCL &options, USERFUNCTIONS *callbacks,
                       std::vector<std::string> includes, std::vector<std::string> excludes)
    : m_options(options), m_callbacks(callbacks), m_includes(std::move(includes)),
      m_excludes(std::move(excludes))
{
}

int ExtractRun::run()
{
    // A null or empty archive name is refused before anything is opened.
    if (!m_options.lpszZipFN || !*m_options.lpszZipFN)
        return UZ_PARAM;
    m_archive = m_options.lpszZipFN;
    const bool listing = m_options.ListOnly != 0;
    // Listing takes precedence: with both flags set, the run only lists.
    const bool testing = !listing && m_options.TestOnly != 0;

    if (const int rc = openArchive(); rc != UZ_OK)
        return rc;
    // Shared nesting state is created only when extracting with nesting on and no state was handed
    // in. The budget is `NestedBudget` when positive, otherwise `UZ_NESTED_BUDGET`.
    if (m_options.NestedDepth > 0 && !m_shared && !listing && !testing) {
        m_ownShared = std::make_unique<NestShared>();
        m_ownShared->budgetLeft = uint64_t(m_options.NestedBudget > 0 ? m_options.NestedBudget : UZ_NESTED_BUDGET);
        m_ownShared->givenFd = m_fd;
        m_ownShared->givenSize = m_fileSize;
        m_shared = m_ownShared.get();
    }
    // The kind is found from the content: what starts like another
    // archive goes to libarchive first, anything else to our zip reader
    // first, and each falls back on the other.
    const bool otherFirst = otherArchiveAtStart(m_fd);
    int rc = UZ_OK;
    // `runOtherFormat` returns true when it took the archive, leaving its result in `rc`.
    if (otherFirst && runOtherFormat(rc))
        return rc;
    rc = readZip();
    // The zip reader found no zip. If libarchive has not yet been tried it gets a turn now;
    // otherwise the file is reported as no zip.
    if (rc == kNoZip) {
        if (!otherFirst && runOtherFormat(rc))
            return rc;
        problem("error: cannot find or open zipfile " + m_archive + ": Not a zip archive");
        outcome(UZ_OUT_NOT_ZIP, -1);
        return UZ_NOZIP;
    }
    if (rc != UZ_OK)
        return rc;
    // Only a flag is passed: 1 when the zip has a comment, 0 otherwise.
    if (m_callbacks)
        m_callbacks->cchComment = m_dir.hasComment ? 1 : 0;
    // An empty zip is only a warning; unless something else goes wrong the run ends with
    // `UZ_WARN`.
    if (m_dir.entries.empty()) {
        problem("warning [" + m_archive + "]:  zipfile is empty");
        m_warned = true;
    }
    if (!listing && !testing) {
        const char *dir = m_options.lpszExtractDir;
        // With no target folder given, the current folder is used. `errno` is saved at once,
        // before `problem()` runs.
        if (!m_tree.open(dir && *dir ? dir : ".")) {
            const int error = errno;
            problem("error: cannot create or open the target folder " + m_tree.root() + ": "
                    + std::strerror(error));
            outcome(UZ_OUT_TARGET_UNUSABLE, -1, error);
            return UZ_PARAM;
        }
    }
    // An inner archive is read here, entry by entry, so that the budget is
    // charged before any of its data is decoded. With nesting on, the
    // entries read ahead are looked at: an archive is handed back to be
    // read here once, holding its bytes, and no other is read again.
    const bool lookAtHeads = nesting();
    // These helpers are set up only for a top-level extraction with `StoreNothing` set and no CR
    // conversion.
    if (m_options.StoreNothing && !listing && !testing && !m_options.ConvertCRToCRLF && !m_nest) {
        // What was read ahead while the archive before was extracted; the
        // workers take the large entries after it.
        size_t from = 0;
        // A claimed read-ahead is used only when the directory came from the central directory,
        // not when it was recovered from local headers. The workers start at the claimed
        // read-ahead's end, or at 0 when nothing was claimed.
        if (m_dir.source == ZipDirectory::Source::CentralDirectory)
            m_ahead = checkahead::claim(m_archive, m_fd, m_dir.entries);
        if (m_ahead)
            from = m_ahead->end();
        else  // not read ahead: its many small entries are read along instead
            m_ahead = ReadAhead::smallEntries(m_fd, m_fileSize, m_dir.entries, lookAtHeads);
        // Times are set and files closed on another thread; with
        // ExtractOnlyNewer the times of files already made are compared.
        if (m_dir.entries.size() >= 4 * FileFinisher::kQueue && !m_options.ExtractOnlyNewer && FileFinisher::usable())
            m_finisher = std::make_unique<FileFinisher>();
        m_workers = ReadAhead::largeEntries(m_fd, m_fileSize, m_dir.entries, from, lookAtHeads);
    }
    // The loop also ends early once `askToContinue` sets `m_stopped`.
    for (size_t i = 0; i < m_dir.entries.size() && !m_stopped; ++i)
        handleEntry(i);
    // Helpers are dropped before the result is computed, so that every file has been finished by
    // the time the code is returned.
    dropCheckers();
    return resultCode();
}

// The read-ahead is abandoned before it is released. A second call finds every pointer empty and
// does nothing, which is why both `run()` and the destructor can call it.
void ExtractRun::dropCheckers()
{
    if (m_ahead)
        m_ahead->abandon();
    m_ahead.reset();
    m_workers.reset();
    m_finisher.reset();  // every file has its time and is closed
}

ExtractRun::~ExtractRun()
{
    // The helpers are dropped before the descriptor they read is closed below.
    dropCheckers();  // the workers reading ahead read m_fd
    if (m_zip)
        zip_discard(m_zip);
    if (m_fd >= 0)
        ::close(m_fd);
}

int ExtractRun::openArchive()
{
    // O_NONBLOCK: a FIFO in the list is refused below instead of waiting
    // for a writer for ever.
    m_fd = ::open(m_archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A failed `fstat` is treated like a failed open; `openError` holds the `errno` from whichever
    // call failed.
    struct stat fileStat {};
    const bool opened = m_fd >= 0 && fstat(m_fd, &fileStat) == 0;
    const int openError = opened ? 0 : errno;
    // Only regular files go on to be read. A failed open reports "No such file" for `ENOENT` and
    // "Can't open file" otherwise; a file that opened but is not regular reports "Not a zip
    // archive".
    if (!opened || !S_ISREG(fileStat.st_mode)) {
        const char *why = !opened && openError == ENOENT ? "No such file" : !opened ? "Can't open file"
                                                                                    : "Not a zip archive";
        problem("error: cannot find or open zipfile " + m_archive + ": " + why);
        // A folder cannot be opened as a file; any other odd file (a FIFO,
        // a device) is no zip archive.
        if (!opened || S_ISDIR(fileStat.st_mode))
            outcome(UZ_OUT_CANNOT_OPEN, -1, opened ? EISDIR : openError);
        else
            outcome(UZ_OUT_NOT_ZIP, -1);
        return UZ_NOZIP;
    }
    m_fileSize = uint64_t(fileStat.st_size);
    return UZ_OK;
}

// `kNoZip` means neither a directory nor an end record was found. An end record with no readable
// entries still reports the zip format first, then fails with `UZ_BADERR`. Names are decided
// before any warning is printed.
int ExtractRun::readZip()
{
    if (!m_view.setUp(m_fd, m_fileSize, ViewPlan())) {
        outcome(UZ_OUT_UNREADABLE, -1, 0, 0, "it could not be read");
        return UZ_BADERR;
    }
    m_dir = readZipDirectory(m_view, m_fd, m_fileSize);
    if (m_dir.source == ZipDirectory::Source::None && !m_dir.end.found)
        return kNoZip;
    m_dir.names = decideEntryNames(m_dir.entries, m_options.lpszNamesEncoding);
    outcome(UZ_OUT_FORMAT, -1, UZ_FORMAT_ZIP, UZ_FILTER_NONE);
    if (m_dir.source == ZipDirectory::Source::None) {
        problem("error: damaged zipfile " + m_archive + ": the central directory cannot be read"
                " and no entry could be recovered from the local headers");
        outcome(UZ_OUT_UNREADABLE, -1, 0, 0,
                "the central directory cannot be read and no entry could be recovered from the local headers");
        return UZ_BADERR;
    }
    warnAboutStructure();
    reportNamesDecision(m_dir.names, m_callbacks);
    return UZ_OK;
}

// Opens libzip once, over a view in which a directory built from `m_dir` is placed at the file's
// end. `m_zipTried` keeps a failure from being retried or reported twice. The source is freed here
// only when opening fails; on success libzip owns it.
zip_t *ExtractRun::libzip()
{
    if (m_zip || m_zipTried)
        return m_zip;
    m_zipTried = true;
    ViewPlan plan;
    plan.patches.push_back({m_fileSize, libzipDirectory(m_dir, m_fileSize), true});
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *source = m_view.setUp(m_fd, m_fileSize, plan) ? m_view.createSource(&ze) : nullptr;
    m_zip = source ? zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr;
    if (!m_zip && source)
        zip_source_free(source);
    if (!m_zip)
        problem(std::string("error: libzip cannot read ") + m_archive + ": " + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return m_zip;
}

// Builds libzip's stat record from our own directory, without using libzip. `name` points into
// `m_dir`, so the record is valid only while that entry exists. `valid` marks exactly the fields
// filled in.
zip_stat_t ExtractRun::statOf(size_t index) const
{
    const ZipEntry &e = m_dir.entries[index];
    zip_stat_t st;
    zip_stat_init(&st);
    st.name = e.name.c_str();
    st.index = index;
    st.size = e.size;
    st.comp_size = e.compressed;
    st.mtime = e.mtime;
    st.crc = e.crc;
    st.comp_method = uint16_t(e.compMethod);
    st.encryption_method = e.encryption;
    st.flags = 0;
    st.valid = ZIP_STAT_NAME | ZIP_STAT_INDEX | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_MTIME
               | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    return st;
}

// An empty include list selects every path, and an exclude match overrides an include match. For
// example, with include "*.txt" and exclude "a*", "a.txt" is rejected.
bool ExtractRun::selected(const std::string &path) const
{
    const bool caseSensitive = m_options.CaseSensitive != 0;
    auto matchesAny = [&](const std::vector<std::string> &patterns) {
        return std::any_of(patterns.begin(), patterns.end(), [&](const std::string &p) {
            return matchWildcard(p.c_str(), path.c_str(), caseSensitive);
        });
    };
    if (!m_includes.empty() && !matchesAny(m_includes))
        return false;
    return !matchesAny(m_excludes);
}

// The callback receives the path's length counting its terminating nul. A nonzero answer stops the
// whole run, not just this entry.
bool ExtractRun::askToContinue(const std::string &path)
{
    if (!m_callbacks || !m_callbacks->ServCallBk)
        return true;
    if (m_callbacks->ServCallBk(path.c_str(), path.size() + 1) != 0) {
        m_stopped = true;
        problem("stopped by the caller");
        outcome(UZ_OUT_STOPPED, -1);
        return false;
    }
    return true;
}

// Per-entry state is reset first, so an entry that is skipped here does not report flags left over
// from the one before. `m_matched` is counted before the caller is asked, so a stopped entry still
// counts toward `resultCode`'s `UZ_FIND` test.
bool ExtractRun::beginEntry(size_t index, const std::string &shown, bool droppedUnsafe, const zip_stat_t &st)
{
    m_current = int64_t(index);
    m_cleaned = droppedUnsafe;
    m_sizesDisagree = false;
    m_writeErrno = 0;
    if (!selected(shown)) {
        if (!m_options.ListOnly)
            outcome(UZ_OUT_NOT_SELECTED, int64_t(index));
        return false;
    }
    ++m_matched;
    if (!askToContinue(shown))
        return false;
    if (m_callbacks) {
        m_callbacks->NumMembers += 1;
        m_callbacks->TotalSize += st.size;
    }
    return true;
}

// The factor is packed × 100 / size, capped at 32767. For example, 50 bytes packed from 200 gives
// 25, and an entry that grew from 100 to 300 bytes gives 300. A size of 0 gives 0. A missing or
// unconvertible time is listed as 1 January 1980.
void ExtractRun::listEntry(const zip_stat_t &st, const std::string &path, bool folder)
{
    if (!m_callbacks || !m_callbacks->SendApplicationMessage)
        return;
    const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    int16_t factor = 0;
    if (size > 0) {
        // 64-bit sizes, so zip64 entries get a true percentage.
        const long double percent = (long double)packed * 100.0L / (long double)size;
        factor = percent >= 32767.0L ? int16_t(32767) : int16_t(percent);
    }
    struct tm when {};
    const time_t mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    if (!(st.valid & ZIP_STAT_MTIME) || !localtime_r(&mtime, &when)) {
        when = {};
        when.tm_year = 80;
        when.tm_mday = 1;
    }
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    const int32_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
    m_callbacks->SendApplicationMessage(saturated(packed), saturated(size), factor,
                                        uint16_t(when.tm_mon + 1), uint16_t(when.tm_mday),
                                        uint16_t(when.tm_year + 1900), uint16_t(when.tm_hour),
                                        uint16_t(when.tm_min), folder ? 'D' : ' ', path.c_str(),
                                        methodName(method).c_str(),
                                        (st.valid & ZIP_STAT_CRC) ? st.crc : 0,
                                        encrypted ? 'E' : ' ');
}

// Checks run in a fixed order: selection, listing, empty name, folder, missing local header,
// overlapping data, nested budget, and only then extraction.
void ExtractRun::handleEntry(size_t index)
{
    const zip_stat_t st = statOf(index);
    const ZipEntry &entry = m_dir.entries[index];
    const std::string &name = entry.name;
    const CleanPath clean = cleanEntryPath(name, false);
    const std::string relative = joinParts(clean.parts, clean.parts.size());
    // A folder is shown with a trailing slash unless its cleaned path is empty.
    const std::string shown = relative + (clean.isFolder && !relative.empty() ? "/" : "");

    if (!beginEntry(index, shown, clean.droppedUnsafe, st))
        return;
    if (m_callbacks) {
        m_callbacks->TotalSizeComp += st.comp_size;
        m_callbacks->CompFactor = m_callbacks->TotalSize
                                      ? m_callbacks->TotalSizeComp * 100 / m_callbacks->TotalSize
                                      : 0;
    }
    if (m_options.ListOnly) {
        listEntry(st, shown, clean.isFolder);
        return;
    }
    // With no parts left, a folder entry that lost nothing unsafe is the target folder itself; any
    // other entry is skipped with a warning.
    if (clean.parts.empty()) {
        if (!clean.isFolder || clean.droppedUnsafe) {
            problem("skipping: \"" + name + "\"  no usable name left after removing unsafe parts");
            m_warned = true;
            outcome(UZ_OUT_UNSAFE_SKIPPED, int64_t(index));
        } else {
            outcome(UZ_OUT_FOLDER, int64_t(index));  // the target folder itself
        }
        return;
    }
    if (clean.droppedUnsafe) {
        problem("warning:  skipped \"../\", root or drive path component(s) in " + name);
        m_warned = true;
    }
    if (clean.isFolder) {
        folderEntry(clean, shown, index);
        return;
    }
    if (!entry.localHeaderFound) {
        problem("error: " + shown + "  local header missing: data not in this file - skipped");
        m_damaged = true;
        outcome(UZ_OUT_MISSING, int64_t(index));
        return;
    }
    if (entry.overlapping) {
        problem("error: " + shown + "  shares its data with another entry (possible zip bomb) - skipped");
        m_damaged = true;
        outcome(UZ_OUT_OVERLAP, int64_t(index));
        return;
    }
    // The budget is charged only inside a nested run.
    if (m_nest && !withinBudget(st))
        return;
    extractFile(index, st, clean, shown);
}
