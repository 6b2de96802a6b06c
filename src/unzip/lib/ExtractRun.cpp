#include "ExtractRun.h"

#include "EntryStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// The first characters of a UTF-8 text that stand for `raw`: the same bytes
// when libzip kept them, else one character per raw byte (CP437).
std::string cutAfterCharacters(const std::string &text, const std::string &raw)
{
    if (text.compare(0, raw.size(), raw) == 0)
        return raw;
    size_t pos = 0;
    for (size_t n = 0; n < raw.size() && pos < text.size(); ++n) {
        ++pos;
        while (pos < text.size() && (uint8_t(text[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return text.substr(0, pos);
}

uint32_t saturated(uint64_t size)
{
    return size > UZ_SIZE_SATURATED ? UZ_SIZE_SATURATED : uint32_t(size);
}

} // namespace

ExtractRun::ExtractRun(const DCL &options, USERFUNCTIONS *callbacks,
                       std::vector<std::string> includes, std::vector<std::string> excludes)
    : m_options(options), m_callbacks(callbacks), m_includes(std::move(includes)),
      m_excludes(std::move(excludes))
{
}

bool ExtractRun::saying() const
{
    return m_options.MessageLevel == 0 && m_callbacks && m_callbacks->print;
}

void ExtractRun::say(const std::string &text)
{
    if (saying())
        m_callbacks->print(text.c_str(), text.size());
}

void ExtractRun::problem(const std::string &text)
{
    if (m_options.MessageLevel <= 1 && m_callbacks && m_callbacks->print)
        m_callbacks->print(text.c_str(), text.size());
}

int ExtractRun::run()
{
    if (!m_options.lpszZipFN || !*m_options.lpszZipFN)
        return UZ_PARAM;
    m_archive = m_options.lpszZipFN;
    const bool listing = m_options.ListOnly != 0;
    const bool testing = !listing && m_options.TestOnly != 0;

    if (const int rc = openArchive(); rc != UZ_OK)
        return rc;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (m_callbacks) {
        int commentLength = 0;
        zip_get_archive_comment(m_zip, &commentLength, 0);
        m_callbacks->cchComment = commentLength > 0 ? 1 : 0;
    }
    if (count <= 0) {
        problem("warning [" + m_archive + "]:  zipfile is empty");
        m_warned = true;
    }

    bool ready = true;
    if (!listing && !testing) {
        const char *dir = m_options.lpszExtractDir;
        if (!m_tree.open(dir && *dir ? dir : ".")) {
            problem("error: cannot create or open the target folder " + m_tree.root() + ": "
                    + std::strerror(errno));
            return UZ_PARAM;
        }
    }
    ready = checkLayout(listing);

    for (zip_int64_t i = 0; ready && i < count && !m_stopped; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            problem("error: cannot read directory entry " + std::to_string(i));
            m_damaged = true;
            continue;
        }
        handleEntry(zip_uint64_t(i), st);
    }
    return resultCode();
}

ExtractRun::~ExtractRun()
{
    if (m_zip)
        zip_discard(m_zip);
    if (m_fd >= 0)
        ::close(m_fd);
}

zip_t *ExtractRun::openView(const ViewPlan &plan, int &error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *view = m_view.setUp(m_fd, m_fileSize, plan) ? m_view.createSource(&ze) : nullptr;
    if (!view && zip_error_code_zip(&ze) == ZIP_ER_OK)
        zip_error_set(&ze, ZIP_ER_INVAL, 0);
    zip_t *archive = view ? zip_open_from_source(view, ZIP_RDONLY, &ze) : nullptr;
    if (!archive && view)
        zip_source_free(view);
    error = zip_error_code_zip(&ze);
    zip_error_fini(&ze);
    return archive;
}

int ExtractRun::openArchive()
{
    int error = ZIP_ER_OPEN;
    m_fd = ::open(m_archive.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat fileStat {};
    if (m_fd >= 0 && fstat(m_fd, &fileStat) == 0 && S_ISREG(fileStat.st_mode)) {
        m_fileSize = uint64_t(fileStat.st_size);
        m_end = findEndRecord(m_fd, m_fileSize);
        // libzip reads through our view in any case (one buffer, no seeks);
        // where it would misread the archive the view shows it what
        // Info-ZIP sees.
        const ViewPlan plan = viewPlanFor(m_end);
        if (plan.changesAnything()) {
            m_zip = openView(plan, error);
            if (m_zip)
                warnAboutView(plan);
        }
        if (!m_zip)
            m_zip = openView(ViewPlan(), error);
    } else if (m_fd >= 0 && fstat(m_fd, &fileStat) == 0) {
        error = ZIP_ER_NOZIP;  // a folder or a device
    } else {
        error = errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
    }
    if (m_zip)
        return UZ_OK;
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    const bool notZip = error == ZIP_ER_NOZIP || error == ZIP_ER_NOENT || error == ZIP_ER_OPEN;
    problem((notZip ? "error: cannot find or open zipfile " : "error: damaged zipfile ") + m_archive
            + ": " + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return notZip ? UZ_NOZIP : UZ_BADERR;
}

void ExtractRun::warnAboutView(const ViewPlan &plan)
{
    if (m_end.multiDisk) {
        problem("warning [" + m_archive + "]:  zipfile claims to be last disk of a multi-part archive; "
                "attempting to process anyway, assuming all parts have been concatenated together in order");
        m_warned = true;
    }
    if (plan.start > 0) {
        problem("warning [" + m_archive + "]:  " + std::to_string(plan.start)
                + " extra bytes at beginning or within zipfile (attempting to process anyway)");
        m_warned = true;
    }
}

bool ExtractRun::checkLayout(bool listing)
{
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_layout = readZipLayout(m_fd, m_end, uint64_t(std::max<zip_int64_t>(count, 0)));
    if (m_layout.parsed || listing)
        return true;
    // No exact ranges: compressed data that adds up to more than the file
    // can only come from entries sharing it.
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE))
            total += st.comp_size;
    }
    if (total > m_fileSize) {
        problem("error: invalid zipfile with overlapped components (possible zip bomb)");
        m_damaged = true;
        return false;
    }
    return true;
}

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

bool ExtractRun::askToContinue(const std::string &path)
{
    if (!m_callbacks || !m_callbacks->ServCallBk)
        return true;
    if (m_callbacks->ServCallBk(path.c_str(), path.size() + 1) != 0) {
        m_stopped = true;
        problem("stopped by the caller");
        return false;
    }
    return true;
}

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

void ExtractRun::handleEntry(zip_uint64_t index, const zip_stat_t &st)
{
    std::string name = st.name;
    const auto cut = m_layout.namesCutAtNul.find(size_t(index));
    if (cut != m_layout.namesCutAtNul.end()) {
        // A name ends at its first NUL byte; libzip shows the rest too.
        name = cutAfterCharacters(name, cut->second);
    }
    const CleanPath clean = cleanEntryPath(name, false);
    const std::string relative = joinParts(clean.parts, clean.parts.size());
    const std::string shown = relative + (clean.isFolder && !relative.empty() ? "/" : "");

    if (!selected(shown))
        return;
    ++m_matched;
    if (!askToContinue(shown))
        return;
    if (m_callbacks) {
        m_callbacks->NumMembers += 1;
        m_callbacks->TotalSize += (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        m_callbacks->TotalSizeComp += (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        m_callbacks->CompFactor = m_callbacks->TotalSize
                                      ? m_callbacks->TotalSizeComp * 100 / m_callbacks->TotalSize
                                      : 0;
    }
    if (m_options.ListOnly) {
        listEntry(st, shown, clean.isFolder);
        return;
    }
    if (clean.parts.empty()) {
        if (!clean.isFolder || clean.droppedUnsafe) {
            problem("skipping: \"" + name + "\"  no usable name left after removing unsafe parts");
            m_warned = true;
        }
        return;
    }
    if (clean.droppedUnsafe) {
        problem("warning:  skipped \"../\", root or drive path component(s) in " + name);
        m_warned = true;
    }
    if (clean.isFolder) {
        if (m_options.TestOnly || !m_options.UseFolderNames)
            return;
        if (m_tree.folder(clean.parts, clean.parts.size()) < 0) {
            problem("error: cannot create folder " + shown + ": " + std::strerror(errno));
            m_warned = true;
        } else {
            say("   creating: " + shown);
        }
        return;
    }
    if (m_layout.parsed && m_layout.overlapping[index]) {
        problem("error: " + shown + "  shares its data with another entry (possible zip bomb) - skipped");
        m_damaged = true;
        return;
    }
    extractFile(index, st, clean, shown);
}

int ExtractRun::resultCode() const
{
    if (m_stopped)
        return UZ_CTRLC;
    if (m_diskFull)
        return UZ_DISK;
    if (m_severe)
        return UZ_BADERR;
    if (m_damaged)
        return UZ_ERR;
    if (m_passwordSkipped && m_written == 0)
        return UZ_BADPWD;
    if (!m_includes.empty() && m_matched == 0)
        return UZ_FIND;
    if (m_warned || m_passwordSkipped)
        return UZ_WARN;
    return UZ_OK;
}
