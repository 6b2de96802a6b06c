// One entry of an archive libarchive reads, into the target: a folder, a
// file (its data checked by EntryCheck on the way), a symbolic link kept as
// a file holding its target, a hard link, or an outcome saying why not.

#include "ExtractRun.h"

#include "EntryStream.h"
#include "OtherEntries.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A symbolic link's target, as the data of the file that holds it.
class TextStream final : public EntryStream {
public:
    // The stream keeps a pointer into the caller's text without copying it, so that text must
    // outlive the stream; the length comes from strlen, so the data ends at the first NUL.
    explicit TextStream(const char *text) : m_text(text), m_left(std::strlen(text)) {}
    // Hands out at most size bytes and moves on past them. A 5000-byte target read with a
    // 4096-byte buffer gives 4096, then 904, then 0 once m_left is spent.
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

// Only chooses the verb of the final message: uncompressed tar, cpio, ar or ISO 9660 with no
// filter says " extracting: ", anything else "  inflating: ".
bool storesPlainly(int32_t format, int32_t filter)
{
    return filter == UZ_FILTER_NONE
           && (format == UZ_FORMAT_TAR || format == UZ_FORMAT_CPIO || format == UZ_FORMAT_AR
               || format == UZ_FORMAT_ISO9660);
}

} // namespace

// Builds a zip_stat_t from the libarchive header so the same beginEntry, listEntry, createTarget
// and keepOrDiscard steps used for zip entries apply here.
void ExtractRun::otherEntry(OtherEntries &entries, const OtherHeader &h, size_t index)
{
    // st.name points into m_otherName's buffer, so the name is kept in a member that outlives this
    // call rather than in a local.
    m_otherRaw = h.raw;
    m_otherName = h.name;
    const OtherPath path = otherPath(h);
    const CleanPath &clean = path.clean;
    const std::string &shown = path.shown;

    zip_stat_t st;
    zip_stat_init(&st);
    st.name = m_otherName.c_str();
    st.index = index;
    st.valid = ZIP_STAT_NAME | ZIP_STAT_INDEX;
    if (h.sizeSet) {
        st.size = h.size;
        st.valid |= ZIP_STAT_SIZE;
    }
    if (h.mtimeSet) {
        st.mtime = time_t(h.mtime);
        st.valid |= ZIP_STAT_MTIME;
    } else if (h.storedTime > 0) {
        st.mtime = time_t(h.storedTime);
        st.valid |= ZIP_STAT_MTIME;
    } else {
        // No time of its own (a single compressed file): the archive's.
        struct stat archiveStat {};
        if (fstat(m_fd, &archiveStat) == 0) {
            st.mtime = archiveStat.st_mtime;
            st.valid |= ZIP_STAT_MTIME;
        }
    }

    // A false return from beginEntry means this entry goes no further.
    if (!beginEntry(index, shown, clean.droppedUnsafe, st))
        return;
    if (m_options.ListOnly) {
        listEntry(st, shown, h.folder());
        return;
    }
    // Special and nameless entries are dealt with before the unsafe-part warning, so a skipped
    // entry never gets that warning as well.
    const OtherKind kind = otherKind(h, clean);
    if (kind == OtherKind::Special) {
        problem("skipping: " + shown + "  a device, FIFO or socket is not created");
        outcome(UZ_OUT_SPECIAL_FILE, int64_t(index));
        return;
    }
    if (kind == OtherKind::NoName) {
        // A name cleaned down to nothing is only harmless when it named a folder and nothing
        // unsafe was dropped. It is then counted as a folder, and nothing is created.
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
    // Any kind not handled in the switch falls through to a plain file below.
    switch (kind) {
    case OtherKind::Folder:
        folderEntry(clean, shown, index);
        return;
    case OtherKind::Encrypted:
        problem("skipping: " + shown + "  unable to get password");
        m_passwordSkipped = true;
        outcome(UZ_OUT_ENCRYPTED, int64_t(index));
        return;
    case OtherKind::HardLink:
        linkEntry(clean, shown, h.hardlink.c_str(), st);
        return;
    // data false: the link target text becomes the file's content instead of archive data.
    case OtherKind::SymLink:
        // As a zip's symbolic link: a file holding its target.
        writeOtherFile(entries, false, h.symlink.c_str(), clean, shown, st);
        return;
    default:
        break;
    }
    // Only inside an archive within an archive: a declared size is charged here before reading,
    // and a size-less entry is charged later as it decodes.
    if (m_nest && !withinBudget(st))
        return;
    writeOtherFile(entries, true, nullptr, clean, shown, st);
}

void ExtractRun::folderEntry(const CleanPath &clean, const std::string &shown, size_t index)
{
    // Testing or flattened paths: no folder is made, but the outcome is still reported.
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
}

void ExtractRun::linkEntry(const CleanPath &clean, const std::string &shown, const char *linkTarget,
                           const zip_stat_t &st)
{
    // The link target is cleaned like an entry name and must match a file this run already wrote.
    // Otherwise nothing is linked and the entry counts as missing.
    const CleanPath to = cleanEntryPath(linkTarget, false);
    const std::string toPath = joinParts(to.parts, to.parts.size());
    if (to.parts.empty() || m_extractedFiles.count(toPath) == 0) {
        problem("error: " + shown + "  hard link to " + linkTarget + ", which was not extracted - skipped");
        m_damaged = true;
        outcome(UZ_OUT_MISSING, m_current);
        return;
    }
    // Testing counts the link as written without touching the disk.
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
    // The file createTarget opened only served to apply the naming and overwrite rules and create
    // the folders. It is dropped, and an existing file is unlinked, because linkat does not
    // replace a name.
    discardNew(t.folderFd, t.leaf(), t.outFd);
    if (t.exists)
        unlinkat(t.folderFd, t.leaf(), 0);
    // The tree keeps a bounded number of folders open and may close them
    // all on the next call: the target's folder is held by a copy.
    const int fromTree = m_tree.folder(*from.parts, from.parts->size() - 1);
    const int fromFolder = fromTree < 0 ? -1 : fcntl(fromTree, F_DUPFD_CLOEXEC, 0);
    const int toFolder = fromFolder < 0 ? -1 : m_tree.folder(*t.parts, t.parts->size() - 1);
    const bool linked = toFolder >= 0 && linkat(fromFolder, from.leaf(), toFolder, t.leaf(), 0) == 0;
    // errno is read before close can change it. When an earlier step failed, it holds that step's
    // error.
    const int error = errno;
    if (fromFolder >= 0)
        ::close(fromFolder);
    if (!linked) {
        notCreated(t.path, error);
        return;
    }
    ++m_written;
    // Recorded so later hard links in this archive may point at this file.
    m_extractedFiles.insert(joinParts(clean.parts, clean.parts.size()));
    say("    linking: " + t.path + "  (hard link to " + from.path + ")");
    outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : UZ_OUT_EXTRACTED, m_current);
}

void ExtractRun::writeOtherFile(OtherEntries &entries, bool data, const char *text, const CleanPath &clean,
                                const std::string &shown, const zip_stat_t &st)
{
    const bool testing = m_options.TestOnly != 0;
    Target t;
    chooseTarget(clean, t);
    if (!testing && !createTarget(t, st))
        return;
    if (!testing && t.outFd < 0 && !recreateTarget(t))
        return;

    std::string error;
    bool diskFull = false;
    uint64_t sinceCheck = 0;
    // With nesting: the first bytes say whether the content is an archive,
    // and then every byte is held as it passes.
    std::unique_ptr<ContentLook> look;
    // An unknown size is passed as UINT64_MAX, so the look has no declared length to hold it to.
    if (data && nesting() && !testing)
        look = lookAtContent((st.valid & ZIP_STAT_SIZE) ? st.size : UINT64_MAX, nullptr);
    bool overBudget = false;
    // Inside an archive within an archive, data with no declared size to
    // charge beforehand is charged as it is decoded.
    const bool chargeAsDecoded = m_nest && data && !(st.valid & ZIP_STAT_SIZE);
    // The budget is charged before anything else. With 100 bytes left and a 256-byte chunk,
    // overBudget is set, nothing is charged or written, and the false return stops the read.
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
        // With no open file (testing), the bytes are accepted without being written.
        return t.outFd < 0 || m_options.StoreNothing || storeChunk(t.outFd, bytes, size, sinceCheck, error, diskFull);
    };
    const BlockSink sink(store);
    // When nothing wants the bytes (testing with no look and no budget to charge), no sink is
    // passed and the data is only checked.
    const bool looking = t.outFd >= 0 || chargeAsDecoded || look;
    uint64_t length = 0;
    CheckVerdict verdict;
    if (data) {
        verdict = entries.readData(looking ? &sink : nullptr, error, length);
    } else {
        TextStream fromText(text ? text : "");
        EntryCheck check;
        char buffer[4096];
        verdict = readThrough(fromText, check, buffer, sizeof buffer, looking ? &sink : nullptr, error);
        // The text has no stored size to compare with, so the file's length is taken from what the
        // check counted.
        length = check.length();
    }
    bool ok = verdict == CheckVerdict::Passed;
    // An entry over the budget is discarded and reported as over budget instead of through
    // notKept.
    if (overBudget) {
        keepOrDiscard(t, st, false, error, diskFull);
        problem("skipping: " + shown + "  (" + m_nest->chain + ") the byte budget for archives within archives is spent");
        m_warned = true;
        outcome(UZ_OUT_OVER_BUDGET, m_current);
        return;
    }
    // With StoreNothing nothing was written, so the kept file is only extended to the data's
    // length.
    if (ok && m_options.StoreNothing && t.outFd >= 0 && ftruncate(t.outFd, off_t(length)) != 0) {
        ok = false;
        m_writeErrno = errno;
        error = std::strerror(errno);
    }
    ok = keepOrDiscard(t, st, ok, error, diskFull);
    if (!ok) {
        notKept(size_t(m_current), shown, t, error, diskFull);
        return;
    }
    ++m_written;
    m_extractedFiles.insert(joinParts(clean.parts, clean.parts.size()));
    outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : UZ_OUT_EXTRACTED, m_current);
    // The look is ended only after the file was kept, so only content that passed every check is
    // opened as an inner archive.
    if (look) {
        look->end();
        if (look->archive())
            afterArchiveContent(t, look->held());
        look.reset();
    }
    // Outcomes are already sent, so the text messages are optional and go out only while saying is
    // on.
    if (!saying())
        return;
    if (testing)
        say("    testing: " + shown + "   OK");
    else if (!data)
        say("    linking: " + t.path + "  (symbolic link kept as a file holding its target)");
    else
        say((storesPlainly(entries.format(), entries.filter()) ? " extracting: " : "  inflating: ") + t.path);
}
