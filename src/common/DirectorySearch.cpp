/*
 * Reads one folder's entries and classifies each as file, folder or other. On POSIX it uses
 * opendir and readdir with d_type, falling back to fstatat when d_type is missing; elsewhere it
 * uses QDirIterator and QFileInfo. Both branches skip "." and "..", keep the system's order, and
 * never class a link as Folder. The wildcard matcher compares letters without regard to case, with
 * a fast path for ASCII.
 */
#include "DirectorySearch.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDirIterator>
#include <QFileInfo>
#endif

#ifdef Q_OS_UNIX
namespace {

// Only regular files and directories get their own kinds; devices, pipes, sockets and links all
// map to Other.
EntryKind kindOfStat(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

// A link counts as the file it leads to, but never as a folder: its target
// is looked at (stat) only to tell a file from anything else.
EntryKind kindOfLink(int dirFd, const char *name)
{
    struct stat st;
    // Flags 0 follow the link, so a dangling link fails here and a link to a directory fails the
    // S_ISREG test; both become Other.
    if (::fstatat(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return EntryKind::Other;
    return EntryKind::File;
}

EntryKind kindOf(int dirFd, const struct dirent *e)
{
    switch (e->d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return kindOfLink(dirFd, e->d_name);
    case DT_UNKNOWN: {
        // Some file systems do not fill d_type: ask without following.
        struct stat st;
        // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link is seen as a link and sent to
        // kindOfLink instead of being followed into a folder.
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Other;
        if (S_ISLNK(st.st_mode))
            return kindOfLink(dirFd, e->d_name);
        return kindOfStat(st);
    }
    default:
        return EntryKind::Other;
    }
}

} // namespace

QVector<FolderEntry> readFolder(const QString &folder)
{
    QVector<FolderEntry> entries;
    // An empty folder string opens "/"; encodeName converts to the file-name encoding of the local
    // system.
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
    DIR *dir = ::opendir(path.constData());
    // A folder that is missing or cannot be read yields an empty list, not an error.
    if (!dir)
        return entries;
    // The descriptor lets fstatat resolve entry names relative to this open folder rather than the
    // current directory.
    const int fd = ::dirfd(dir);
    while (const struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        // Skips exactly "." and ".."; names such as ".hidden" or "..x" are kept.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        entries.append({QFile::decodeName(n), kindOf(fd, e)});
    }
    ::closedir(dir);
    return entries;
}
#else
QVector<FolderEntry> readFolder(const QString &folder)
{
    QVector<FolderEntry> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        EntryKind kind = EntryKind::Other;
        // A link or junction is a File only when its target is a regular file; otherwise it is
        // Other, even when the target is a folder.
        if (info.isSymLink() || info.isJunction())
            kind = info.isFile() ? EntryKind::File : EntryKind::Other;
        else if (info.isDir())
            kind = EntryKind::Folder;
        else if (info.isFile())
            kind = EntryKind::File;
        entries.append({it.fileName(), kind});
    }
    return entries;
}
#endif

namespace {
bool sameLetter(QChar a, QChar b)
{
    if (a == b)
        return true;
    if (a.unicode() < 128 && b.unicode() < 128) {
        // OR with 0x20 maps 'A'-'Z' onto 'a'-'z'. The range test rejects pairs such as '@' (0x40)
        // and '`' (0x60), which both become 0x60 but are not letters.
        const ushort la = a.unicode() | 0x20, lb = b.unicode() | 0x20;
        return la == lb && la >= 'a' && la <= 'z';
    }
    // Outside ASCII, full case folding decides.
    return a.toCaseFolded() == b.toCaseFolded();
}
} // namespace

bool matchesWildcard(const QString &name, const QString &pattern)
{
    // So "*.*" also matches a name with no dot, such as "README".
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    // Greedy match with one back-track point: the latest "*" seen.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    const qsizetype nameLen = name.size(), patLen = pattern.size();
    while (n < nameLen) {
        if (p < patLen && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < patLen && (pattern.at(p) == QLatin1Char('?') || sameLetter(pattern.at(p), name.at(n)))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // On a mismatch the latest star takes one more character. For "a*c" against "abbc",
            // 'c' fails at 'b' twice, the star absorbs "bb", and 'c' then matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "abc*" matches "abc".
    while (p < patLen && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == patLen;
}
