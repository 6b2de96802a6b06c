/*
 * Chooses where the scratch folder lives and makes, checks and removes it. The parent is TEMP when
 * set, else a private "quillfern" folder in the user's cache, else the system's temporary folder;
 * chosenScratchParent makes that choice for both scratchParentFolder and sharedScratchNotice,
 * reading the environment afresh each time. On Unix the checks use lstat, mkdir with mode 0700 and
 * a comparison of the owner with the effective user; elsewhere they use QFileInfo's link and
 * junction tests. prepareScratchFolder runs before each extraction and either makes a new folder
 * or accepts an existing one only when it is a folder, the user's own, private and empty, throwing
 * RuntimeError otherwise.
 */
#include "ScratchFolder.h"

#include "AppPaths.h"
#include "ErrorReport.h"
#include "FolderRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using folderremoval::deleteFolder;
#ifdef Q_OS_UNIX
using folderremoval::throwErrno;
#endif

namespace {

bool endsWithSeparator(const QString &path)
{
    // Both '/' and the native separator count, so on Windows "C:\x\" and "C:/x/" are both seen as
    // ending in one.
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator());
}

#ifdef Q_OS_UNIX
// stat follows links, so a link to a folder counts as a folder here, unlike isOwnFolder, which
// uses lstat.
bool folderOrLinkToFolder(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isEmptyFolder(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    // A folder that cannot be opened counts as not empty, so prepareScratchFolder throws rather
    // than extracting into it.
    if (!dir)
        return false;
    bool empty = true;
    while (const struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        // Only "." and ".." are skipped; any other name, a hidden one such as ".a" included, makes
        // the folder not empty.
        if (!(n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}
#else
bool folderOrLinkToFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}
#endif

#ifdef Q_OS_UNIX
// With TEMP unset the scratch folder would lie in the shared /tmp, where any
// other user can take the name "tempUnzip" first and so block every listing.
// The user's cache folder is theirs alone: "quillfern" in it, owner-only.
// Empty when it cannot be made so (it is then not used, never followed),
// with the reason in `why`.
QString userScratchParent(QString &why)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        why = QStringLiteral("the user's cache folder is not known");
        return {};
    }
    const QString folder = joinPath(cache, QStringLiteral("quillfern"));
    const QByteArray native = QFile::encodeName(folder);
    const auto fail = [&](const QString &reason) {
        why = QStringLiteral("%1 %2").arg(folder, reason);
        return QString();
    };
    struct stat st;
    // lstat, so a link standing in the folder's place is seen as a link and refused below, never
    // followed.
    if (::lstat(native.constData(), &st) != 0) {
        // Only a missing folder is made; any other lstat error gives up. mkpath makes the cache
        // folder's own missing parents.
        if (errno != ENOENT || !QDir().mkpath(cache))
            return fail(QStringLiteral("cannot be made"));
        // EEXIST is let through because another process may make the folder between the lstat and
        // the mkdir; the second lstat then checks whatever is there.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return fail(QStringLiteral("cannot be made: ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (::lstat(native.constData(), &st) != 0)
            return fail(QStringLiteral("cannot be made"));
    }
    if (S_ISLNK(st.st_mode))
        return fail(QStringLiteral("is a link"));
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("is not a folder"));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("belongs to another user"));
    // Group and other bits on an existing folder are taken away: 0755 & 077 is 055, not zero, so
    // it is set to 0700.
    if ((st.st_mode & 077) && ::chmod(native.constData(), 0700) != 0)
        return fail(QStringLiteral("cannot be made private"));
    return folder;
}
#else
QString userScratchParent(QString &why)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        why = QStringLiteral("the user's cache folder is not known");
        return {};
    }
    const QString folder = joinPath(cache, QStringLiteral("quillfern"));
    const QFileInfo info(folder);
    // This branch has no owner check: a link or junction is refused, and an existing folder is
    // used as it is.
    if (info.isSymLink() || info.isJunction()) {
        why = folder + QStringLiteral(" is a link");
        return {};
    }
    if (!info.isDir() && !QDir().mkpath(folder)) {
        why = folder + QStringLiteral(" cannot be made");
        return {};
    }
    return folder;
}
#endif

QString chosenScratchParent(QString *shared)
{
    QString parent = qEnvironmentVariable("TEMP");
    QString why;
    if (parent.isEmpty())
        parent = userScratchParent(why);
    if (parent.isEmpty()) {
        parent = QDir::tempPath();
        // A notice is made only on the fall back to QDir::tempPath, so a TEMP that points into a
        // shared folder never gives one.
        if (shared)
            *shared = QStringLiteral("%1; the scratch folder lies in the shared %2 instead")
                          .arg(why, QDir::toNativeSeparators(parent));
    }
    // Trailing separators are trimmed ("/tmp//" gives "/tmp"), but a one-character path such as
    // "/" is kept whole rather than emptied.
    while (parent.size() > 1 && endsWithSeparator(parent))
        parent.chop(1);
    return parent;
}

} // namespace

QString scratchParentFolder()
{
    return chosenScratchParent(nullptr);
}

QString sharedScratchNotice()
{
    QString notice;
    chosenScratchParent(&notice);
    return notice;
}

QString scratchFolderPath()
{
    return joinPath(scratchParentFolder(), QStringLiteral("tempUnzip"));
}

void removeFolderTree(const QString &path)
{
    deleteFolder(path);
}

bool DirectoryExists(const QString &sPath)
{
    // An empty path is answered false before any file-system call.
    return !sPath.isEmpty() && folderOrLinkToFolder(sPath);
}

void KillFolder(const QString &sPath, QWidget *parent)
{
    ErrorReport rep(parent, QStringLiteral("modKillFolder.KillFolder"));
    QString path = sPath;
    rep.run(100, [&] {
        // Only one trailing separator is chopped.
        if (endsWithSeparator(path))
            path.chop(1);
    });
    bool exists = false;
    rep.run(102, [&] { exists = DirectoryExists(path); });
    // Deletion runs only for an existing folder, so a missing one is not reported as a failure.
    if (exists)
        rep.run(104, [&] { deleteFolder(path); });
    // Statement 106 released the file-system object; nothing is held here.
}

#ifdef Q_OS_UNIX
void createScratchFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // mkdir fails with EEXIST when anything is already there and ENOENT when the parent is
    // missing; both reach throwErrno.
    if (::mkdir(native.constData(), 0700) != 0)
        throwErrno(errno, native);
}

bool isOwnFolder(const QString &path)
{
    struct stat st;
    // lstat, so a link to a folder, even one of the user's own, is not counted as an own folder.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid();
}

void prepareScratchFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    int rc = ::lstat(native.constData(), &st);
    if (rc == 0 && S_ISLNK(st.st_mode)) {
        // The link itself is unlinked, never what it leads to; errno is then set to ENOENT so the
        // branch below makes the folder as if none had been there.
        if (::unlink(native.constData()) != 0)
            throwErrno(errno, native);
        rc = -1;
        errno = ENOENT;
    }
    if (rc != 0) {
        if (errno != ENOENT)
            throwErrno(errno, native);
        // A folder this call has just made is ours, owner-only (the umask
        // only takes bits away) and empty: nothing more to check. This is
        // the usual case, once for every archive of a run.
        if (::mkdir(native.constData(), 0700) == 0)
            return;
        // ENOENT from mkdir means the parent, the TEMP folder, is missing.
        if (errno == ENOENT) {
            // A missing TEMP folder is created as the extraction would have.
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (::mkdir(native.constData(), 0700) == 0)
                return;
        }
        // EEXIST means something appeared after the first lstat; it is looked at afresh and must
        // pass the checks below like any folder found there.
        if (errno != EEXIST || ::lstat(native.constData(), &st) != 0)
            throwErrno(errno, native);
    }
    if (!S_ISDIR(st.st_mode))
        throw RuntimeError(QStringLiteral("The scratch folder %1 is not a folder").arg(path));
    if (st.st_uid != ::geteuid())
        throw RuntimeError(
            QStringLiteral("The scratch folder %1 belongs to another user").arg(path));
    if ((st.st_mode & 077) && ::chmod(native.constData(), 0700) != 0)
        throwErrno(errno, native);
    // Files left behind would be listed as this archive's.
    if (!isEmptyFolder(native))
        throw RuntimeError(
            QStringLiteral("The scratch folder %1 could not be emptied").arg(path));
}
#else
void createScratchFolder(const QString &path)
{
    if (!QDir().mkdir(path))
        throw RuntimeError(QStringLiteral("Path not found (%1)").arg(path));
}

bool isOwnFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
}

void prepareScratchFolder(const QString &path)
{
    const QFileInfo info(path);
    // deleteFolder removes a link or junction as a link, so nothing it leads to is touched.
    if (info.isSymLink() || info.isJunction())
        deleteFolder(path);
    if (!QFileInfo::exists(path) && !QDir().mkpath(path))
        throw RuntimeError(QStringLiteral("Path not found (%1)").arg(path));
    if (!isOwnFolder(path))
        throw RuntimeError(QStringLiteral("The scratch folder %1 is not a folder").arg(path));
    // Hidden and system entries count, so leftovers of any kind make the folder not empty.
    if (!QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw RuntimeError(
            QStringLiteral("The scratch folder %1 could not be emptied").arg(path));
}
#endif
