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
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator());
}

#ifdef Q_OS_UNIX
bool folderOrLinkToFolder(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isEmptyFolder(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool empty = true;
    while (const struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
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
// Empty when it cannot be made so (it is then not used, never followed).
QString userScratchParent()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = joinPath(cache, QStringLiteral("quillfern"));
    const QByteArray native = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT || !QDir().mkpath(cache))
            return {};
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return {};
        if (::lstat(native.constData(), &st) != 0)
            return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
}
#else
QString userScratchParent()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = joinPath(cache, QStringLiteral("quillfern"));
    const QFileInfo info(folder);
    if (info.isSymLink() || info.isJunction())
        return {};
    if (!info.isDir() && !QDir().mkpath(folder))
        return {};
    return folder;
}
#endif

} // namespace

QString scratchParentFolder()
{
    QString parent = qEnvironmentVariable("TEMP");
    if (parent.isEmpty())
        parent = userScratchParent();
    if (parent.isEmpty()) {
        static bool warned = false;
        if (!warned)
            qWarning("Quillfern: the cache folder cannot be used; the scratch folder lies in %s",
                     qPrintable(QDir::tempPath()));
        warned = true;
        parent = QDir::tempPath();
    }
    while (parent.size() > 1 && endsWithSeparator(parent))
        parent.chop(1);
    return parent;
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
    return !sPath.isEmpty() && folderOrLinkToFolder(sPath);
}

void KillFolder(const QString &sPath, QWidget *parent)
{
    ErrorReport rep(parent, QStringLiteral("modKillFolder.KillFolder"));
    QString path = sPath;
    rep.run(100, [&] {
        if (endsWithSeparator(path))
            path.chop(1);
    });
    bool exists = false;
    rep.run(102, [&] { exists = DirectoryExists(path); });
    if (exists)
        rep.run(104, [&] { deleteFolder(path); });
    // Statement 106 released the file-system object; nothing is held here.
}

#ifdef Q_OS_UNIX
void createScratchFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0)
        throwErrno(errno, native);
}

bool isOwnFolder(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid();
}

void prepareScratchFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    int rc = ::lstat(native.constData(), &st);
    if (rc == 0 && S_ISLNK(st.st_mode)) {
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
        if (errno == ENOENT) {
            // A missing TEMP folder is created as the extraction would have.
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (::mkdir(native.constData(), 0700) == 0)
                return;
        }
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
    if (info.isSymLink() || info.isJunction())
        deleteFolder(path);
    if (!QFileInfo::exists(path) && !QDir().mkpath(path))
        throw RuntimeError(QStringLiteral("Path not found (%1)").arg(path));
    if (!isOwnFolder(path))
        throw RuntimeError(QStringLiteral("The scratch folder %1 is not a folder").arg(path));
    if (!QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw RuntimeError(
            QStringLiteral("The scratch folder %1 could not be emptied").arg(path));
}
#endif
