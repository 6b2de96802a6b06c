#include "ScratchFolder.h"

#include "AppPaths.h"
#include "ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool endsWithSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator());
}

#ifdef Q_OS_UNIX
QString errnoText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied");
    case ENOENT:
        return QStringLiteral("Path not found");
    case EEXIST:
        return QStringLiteral("File already exists");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

[[noreturn]] void throwErrno(int error, const QByteArray &path)
{
    throw RuntimeError(errnoText(error) + QStringLiteral(" (") + QFile::decodeName(path)
                       + QLatin1Char(')'));
}

// Removes the folder tree below and including `root` (a real folder)
// without recursion: an archive can hold 20,000 nested folders. Every
// entry's type comes from readdir, so nothing is stat-ed twice; links are
// unlinked like files. Goes on after a failure so that whatever can be
// removed is removed, then throws the first failure.
void removeTree(const QByteArray &root)
{
    struct Pending {
        QByteArray path;
        bool emptied;
    };
    std::vector<Pending> stack{{root, false}};
    int firstError = 0;
    QByteArray firstPath;
    auto note = [&](int error, const QByteArray &path) {
        if (!firstError) {
            firstError = error;
            firstPath = path;
        }
    };

    while (!stack.empty()) {
        if (stack.back().emptied) {
            const QByteArray path = stack.back().path;
            stack.pop_back();
            if (::rmdir(path.constData()) == 0)
                continue;
            // Our own parent without write access is opened up once.
            const int error = errno;
            const int slash = path.lastIndexOf('/');
            if (error == EACCES && slash > 0 && ::chmod(path.left(slash).constData(), 0700) == 0
                && ::rmdir(path.constData()) == 0)
                continue;
            note(error, path);
            continue;
        }
        stack.back().emptied = true;
        const QByteArray path = stack.back().path;

        int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES && ::chmod(path.constData(), 0700) == 0)
            fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            note(errno, path);
            continue;
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            note(errno, path);
            ::close(fd);
            continue;
        }
        // Names are read to the end first: unlinking while readdir is still
        // under way is allowed to skip entries.
        std::vector<QByteArray> files, folders;
        while (const struct dirent *e = ::readdir(dir)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            bool isFolder = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                isFolder = ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            (isFolder ? folders : files).emplace_back(n);
        }
        bool madeWritable = false;
        for (const QByteArray &name : files) {
            if (::unlinkat(fd, name.constData(), 0) == 0)
                continue;
            // A folder without write access (our own) is opened up once.
            if (errno == EACCES && !madeWritable && ::fchmod(fd, 0700) == 0) {
                madeWritable = true;
                if (::unlinkat(fd, name.constData(), 0) == 0)
                    continue;
            }
            note(errno, path + '/' + name);
        }
        ::closedir(dir);
        for (const QByteArray &name : folders)
            stack.push_back({path + '/' + name, false});
    }
    if (firstError)
        throwErrno(firstError, firstPath);
}

void deleteFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(native.constData()) != 0)
            throwErrno(errno, native);
        return;
    }
    // Someone else's folder in our place is never walked.
    if (st.st_uid != ::geteuid())
        throwErrno(EACCES, native);
    removeTree(native);
}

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
void deleteFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction()) {
        if (!QFile::remove(path) && !QDir().rmdir(path))
            throw RuntimeError(QStringLiteral("Permission denied (%1)").arg(path));
        return;
    }
    if (!QDir(path).removeRecursively())
        throw RuntimeError(QStringLiteral("Permission denied (%1)").arg(path));
}

bool folderOrLinkToFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}
#endif

} // namespace

QString scratchParentFolder()
{
    QString parent = qEnvironmentVariable("TEMP");
    if (parent.isEmpty())
        parent = QDir::tempPath();
    while (parent.size() > 1 && endsWithSeparator(parent))
        parent.chop(1);
    return parent;
}

QString scratchFolderPath()
{
    return joinPath(scratchParentFolder(), QStringLiteral("tempUnzip"));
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
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (::unlink(native.constData()) != 0)
            throwErrno(errno, native);
    }
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            throwErrno(errno, native);
        // A missing TEMP folder is created as the extraction would have.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (::mkdir(native.constData(), 0700) != 0 || ::lstat(native.constData(), &st) != 0)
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
