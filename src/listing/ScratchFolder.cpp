#include "ScratchFolder.h"

#include "AppPaths.h"
#include "ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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

// One folder on the way down while a tree is removed.
struct Level {
    QByteArray name;                  // as seen from the folder above
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<QByteArray> pending;  // subfolders still to remove
};

// Reads the whole folder behind `fd` first (unlinking while readdir is
// still under way may skip entries), then unlinks its files and links and
// keeps its subfolders in `level.pending`. Every entry's type comes from
// readdir, so nothing is stat-ed twice.
template <typename Note>
void emptyFilesOf(int fd, Level &level, Note &&note)
{
    const int listFd = ::dup(fd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        note(errno, level.name);
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    std::vector<QByteArray> files;
    while (const struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        (isFolder ? level.pending : files).emplace_back(n);
    }
    ::closedir(dir);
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
        note(errno, level.name + '/' + name);
    }
}

int openFolderAt(int at, const char *name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(at, name, flags);
    if (fd < 0 && errno == EACCES && ::fchmodat(at, name, 0700, 0) == 0)
        fd = ::openat(at, name, flags);
    return fd;
}

// Removes the folder tree below and including `root` (a real folder).
// Works through folder descriptors, one open at a time, so neither the
// depth of the tree (an archive can hold 20,000 nested folders) nor the
// length of its paths matters, and links are unlinked, never followed.
// Climbing back goes through "..", checked against the folder we came
// from, so a folder moved away meanwhile cannot lead the removal elsewhere.
// Goes on after a failure so that whatever can be removed is removed,
// then throws the first failure.
void removeTree(const QByteArray &root)
{
    int firstError = 0;
    QByteArray firstPath;
    std::vector<Level> levels;
    auto pathOf = [&](const QByteArray &tail) {
        QByteArray path = root;
        for (size_t i = 1; i < levels.size(); ++i)
            path += '/' + levels[i].name;
        return tail.isEmpty() ? path : path + '/' + tail;
    };
    auto note = [&](int error, const QByteArray &where) {
        if (!firstError) {
            firstError = error;
            firstPath = where;
        }
    };
    auto enter = [&](int fd, const QByteArray &name) {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            note(errno, pathOf(name));
            return false;
        }
        levels.push_back({name, st.st_dev, st.st_ino, {}});
        emptyFilesOf(fd, levels.back(), [&](int error, const QByteArray &) {
            note(error, pathOf(QByteArray()));
        });
        return true;
    };

    int fd = openFolderAt(AT_FDCWD, root.constData());
    if (fd < 0)
        throwErrno(errno, root);
    if (!enter(fd, root)) {
        ::close(fd);
        throwErrno(firstError, firstPath);
    }
    while (true) {
        Level &current = levels.back();
        if (!current.pending.empty()) {
            const QByteArray name = current.pending.back();
            current.pending.pop_back();
            const int child = openFolderAt(fd, name.constData());
            if (child < 0) {
                note(errno, pathOf(name));
                continue;
            }
            ::close(fd);
            fd = child;
            if (!enter(fd, name))
                break;
            continue;
        }
        if (levels.size() == 1)
            break;
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        const Level &above = levels[levels.size() - 2];
        if (parent < 0 || ::fstat(parent, &st) != 0 || st.st_dev != above.dev
            || st.st_ino != above.ino) {
            note(parent < 0 ? errno : EXDEV, pathOf(QByteArray()));
            if (parent >= 0)
                ::close(parent);
            break;
        }
        ::close(fd);
        fd = parent;
        const QByteArray done = levels.back().name;
        levels.pop_back();
        if (::unlinkat(fd, done.constData(), AT_REMOVEDIR) == 0)
            continue;
        if (errno == EACCES && ::fchmod(fd, 0700) == 0
            && ::unlinkat(fd, done.constData(), AT_REMOVEDIR) == 0)
            continue;
        note(errno, pathOf(done));
    }
    ::close(fd);
    if (levels.size() == 1 && ::rmdir(root.constData()) != 0) {
        // Our own parent without write access is opened up once.
        const int error = errno;
        const int slash = root.lastIndexOf('/');
        if (!(error == EACCES && slash > 0 && ::chmod(root.left(slash).constData(), 0700) == 0
              && ::rmdir(root.constData()) == 0))
            note(error, root);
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
