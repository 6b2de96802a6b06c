// Where an extracted file goes and how it gets there: its path below the
// target folder as the options shape it, the file created without ever
// writing through what stands there already, the question whether that may
// be replaced, and at the end the file kept or removed again.

#include "ExtractRun.h"
#include "FileFinisher.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

} // namespace

void ExtractRun::chooseTarget(const CleanPath &clean, Target &t) const
{
    // The usual case (folder names kept as they are) copies nothing.
    if (!m_options.UseFolderNames)
        t.rewritten.push_back(clean.parts.back());
    if (m_options.SpaceToUnderscore) {
        const std::vector<std::string> &from = m_options.UseFolderNames ? clean.parts : t.rewritten;
        t.rewritten = cleanEntryPath(joinParts(from, from.size()), true).parts;
    }
    t.parts = m_options.UseFolderNames && !m_options.SpaceToUnderscore ? &clean.parts : &t.rewritten;
    t.relative = joinParts(*t.parts, t.parts->size());
    t.path = m_tree.root() == "/" ? "/" + t.relative : m_tree.root() + "/" + t.relative;
}

// Opens the folder and, for a new name, creates the file at once; only when
// something is there already is it asked whether it may be replaced.
bool ExtractRun::createTarget(Target &t, const zip_stat_t &st)
{
    // Folders are made below one another by descriptor, so a file could be
    // made deeper than any path can name; nobody could then open, list or
    // copy it. Such a name is refused like any other that cannot be created.
    if (t.path.size() >= PATH_MAX) {
        problem("error: cannot create " + t.path + ": " + std::strerror(ENAMETOOLONG));
        m_warned = true;
        outcome(UZ_OUT_NOT_WRITTEN, m_current, ENAMETOOLONG);
        return false;
    }
    // A later entry named into the folder of an inner archive listed
    // before ("x.jar" then "x.jar!/a.txt"): its row would read as one of
    // the inner archive's. The name is taken, as it is for an inner
    // archive whose folder an earlier entry made.
    if (!m_innerFolders.empty() && intoInnerFolder(*t.parts)) {
        problem("error: cannot create " + t.path + ": its folder holds the files of an archive within the archive");
        m_warned = true;
        outcome(UZ_OUT_NOT_WRITTEN, m_current, EEXIST);
        return false;
    }
    t.folderFd = m_tree.folder(*t.parts, t.parts->size() - 1);
    if (t.folderFd < 0) {
        // ENOTDIR/ELOOP: a file or a symbolic link stands where a folder
        // would go; we never write through it.
        notCreated(t.path, errno);
        return false;
    }
    t.outFd = openat(t.folderFd, t.leaf(), kCreate, 0644);
    if (t.outFd < 0 && errno != EEXIST) {
        notCreated(t.path, errno);
        return false;
    }
    if (t.outFd < 0 && !mayReplace(t.folderFd, t.parts->back(), t.path, st, t.exists))
        return false;
    if (!m_options.StoreNothing && !m_tree.roomForFile(t.folderFd, st.size)) {
        discardNew(t.folderFd, t.leaf(), t.outFd);
        problem("error: " + t.path + "  not extracted: it would leave less than the free-space reserve");
        m_diskFull = true;
        outcome(UZ_OUT_DISK_RESERVE, m_current);
        return false;
    }
    return true;
}

void ExtractRun::notCreated(const std::string &path, int error)
{
    problem("error: cannot create " + path + ": " + std::strerror(error));
    m_warned = true;
    outcome(UZ_OUT_NOT_WRITTEN, m_current, error);
}

// Never writes through what is there: removes it and creates afresh.
bool ExtractRun::recreateTarget(Target &t)
{
    if (t.exists && unlinkat(t.folderFd, t.leaf(), 0) != 0) {
        const int error = errno;
        problem("error: cannot replace " + t.path + ": " + std::strerror(error));
        m_warned = true;
        outcome(UZ_OUT_NOT_WRITTEN, m_current, error);
        return false;
    }
    t.outFd = openat(t.folderFd, t.leaf(), kCreate, 0644);
    if (t.outFd < 0) {
        notCreated(t.path, errno);
        return false;
    }
    return true;
}

bool ExtractRun::mayReplace(int folderFd, const std::string &leaf, const std::string &target,
                            const zip_stat_t &st, bool &exists)
{
    struct stat existing {};
    exists = fstatat(folderFd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists)
        return true;
    if (S_ISDIR(existing.st_mode)) {
        problem("error: cannot replace folder " + target + " with a file");
        m_warned = true;
        outcome(UZ_OUT_NOT_WRITTEN, m_current, EISDIR);
        return false;
    }
    if (m_options.ExtractOnlyNewer && S_ISREG(existing.st_mode) && (st.valid & ZIP_STAT_MTIME)
        && existing.st_mtime >= st.mtime) {
        outcome(UZ_OUT_KEPT_EXISTING, m_current);
        return false;
    }
    if (m_options.OverwriteAll || m_replaceAll)
        return true;
    if (m_replaceNone) {
        outcome(UZ_OUT_KEPT_EXISTING, m_current);
        return false;
    }
    const int answer = m_callbacks && m_callbacks->replace ? m_callbacks->replace(target.c_str())
                                                           : UZ_REPLACE_NO;
    switch (answer) {
    case UZ_REPLACE_YES:
        return true;
    case UZ_REPLACE_ALL:
        m_replaceAll = true;
        return true;
    case UZ_REPLACE_NONE:
        m_replaceNone = true;
        outcome(UZ_OUT_KEPT_EXISTING, m_current);
        return false;
    default:
        outcome(UZ_OUT_KEPT_EXISTING, m_current);
        return false;
    }
}

void ExtractRun::discardNew(int folderFd, const char *leaf, int &outFd)
{
    if (outFd < 0)
        return;
    ::close(outFd);
    outFd = -1;
    unlinkat(folderFd, leaf, 0);
}

// Sets the file's time and closes it; a file that failed a check, or whose
// closing failed, is removed again.
bool ExtractRun::keepOrDiscard(Target &t, const zip_stat_t &st, bool ok, std::string &error, bool &diskFull)
{
    if (t.outFd < 0)
        return ok;
    if (ok && m_finisher) {
        m_finisher->finish(t.outFd, st.mtime);
        t.outFd = -1;
        return true;
    }
    if (ok) {
        const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
        futimens(t.outFd, times);
    }
    if (::close(t.outFd) != 0 && ok) {
        ok = false;
        m_writeErrno = errno;
        diskFull = errno == ENOSPC || errno == EDQUOT;
        error = std::strerror(errno);
    }
    t.outFd = -1;
    if (!ok)
        unlinkat(t.folderFd, t.leaf(), 0);
    return ok;
}
