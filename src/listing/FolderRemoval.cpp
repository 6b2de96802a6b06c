#include "FolderRemoval.h"

#include "ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include "FolderEntries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

using folderremoval::throwErrno;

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

// One folder on the way down while a tree is removed.
struct Level {
    QByteArray name;                  // as seen from the folder above
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<QByteArray> pending;  // subfolders still to remove
    int held = -1;                    // its descriptor, kept for the way back
};

// How many folders on the way down keep their descriptors for the way back
// (beyond, ".." is taken): an eighth of what the process may open, as the
// walk, the extraction and a second removal open folders at the same time.
size_t heldFolderBudget()
{
    rlim_t soft = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        soft = limit.rlim_cur == RLIM_INFINITY ? 16384 : limit.rlim_cur;
    return size_t(std::clamp<rlim_t>(soft / 8, 16, 2048));
}

// Reads the whole folder behind `fd` first (unlinking while the folder is
// still being read may skip entries), then unlinks its files and links and
// keeps its subfolders in `level.pending`. Every entry's type comes from
// the listing, so nothing is stat-ed twice.
template <typename Note>
void emptyFilesOf(int fd, Level &level, FolderEntries &entries, Note &&note)
{
    std::vector<QByteArray> files;
    const bool read = entries.read(fd, [&](const char *n, unsigned char type) {
        bool isFolder = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            struct stat st;
            isFolder = ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        (isFolder ? level.pending : files).emplace_back(n);
    });
    if (!read) {
        note(errno, level.name);
        if (files.empty() && level.pending.empty())
            return;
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
// Climbing back takes the descriptor kept on the way down while the budget
// allows, else goes through "..", checked against the folder we came from,
// so a folder moved away meanwhile cannot lead the removal elsewhere.
// Goes on after a failure so that whatever can be removed is removed,
// then throws the first failure.
class TreeRemoval {
public:
    explicit TreeRemoval(const QByteArray &root) : m_root(root), m_budget(heldFolderBudget()) {}
    void run();

private:
    // The path of `tail` in the folder now open (of that folder when empty).
    QByteArray pathOf(const QByteArray &tail) const;
    void note(int error, const QByteArray &where);
    // Takes the folder open in m_fd as the next level and empties it of files.
    bool enter(const QByteArray &name);
    // One step: into the next subfolder left, or back up out of an emptied
    // folder, removing it. False when the walk is over.
    bool step();
    bool descend(Level &current);
    bool climb();
    void removeRoot();

    QByteArray m_root;
    std::vector<Level> m_levels;
    FolderEntries m_entries;
    size_t m_budget;
    size_t m_held = 0;
    int m_fd = -1;
    int m_firstError = 0;
    QByteArray m_firstPath;
};

QByteArray TreeRemoval::pathOf(const QByteArray &tail) const
{
    QByteArray path = m_root;
    for (size_t i = 1; i < m_levels.size(); ++i)
        path += '/' + m_levels[i].name;
    return tail.isEmpty() ? path : path + '/' + tail;
}

void TreeRemoval::note(int error, const QByteArray &where)
{
    if (!m_firstError) {
        m_firstError = error;
        m_firstPath = where;
    }
}

bool TreeRemoval::enter(const QByteArray &name)
{
    m_levels.push_back({name, 0, 0, {}, -1});
    emptyFilesOf(m_fd, m_levels.back(), m_entries, [&](int error, const QByteArray &) {
        note(error, pathOf(QByteArray()));
    });
    return true;
}

void TreeRemoval::run()
{
    m_fd = openFolderAt(AT_FDCWD, m_root.constData());
    if (m_fd < 0)
        throwErrno(errno, m_root);
    if (!enter(m_root)) {
        ::close(m_fd);
        throwErrno(m_firstError, m_firstPath);
    }
    while (step()) {
    }
    ::close(m_fd);
    for (const Level &level : m_levels) {
        if (level.held >= 0)
            ::close(level.held);
    }
    if (m_levels.size() == 1)
        removeRoot();
    if (m_firstError)
        throwErrno(m_firstError, m_firstPath);
}

bool TreeRemoval::step()
{
    Level &current = m_levels.back();
    if (!current.pending.empty())
        return descend(current);
    if (m_levels.size() == 1)
        return false;
    return climb();
}

bool TreeRemoval::descend(Level &current)
{
    const QByteArray name = current.pending.back();
    current.pending.pop_back();
    const int child = openFolderAt(m_fd, name.constData());
    if (child < 0) {
        note(errno, pathOf(name));
        return true;
    }
    if (m_held < m_budget) {
        current.held = m_fd;
        ++m_held;
    } else {
        // The way back will be "..": know what it must lead to.
        struct stat st;
        if (::fstat(m_fd, &st) != 0) {
            note(errno, pathOf(QByteArray()));
            ::close(child);
            return false;
        }
        current.dev = st.st_dev;
        current.ino = st.st_ino;
        ::close(m_fd);
    }
    m_fd = child;
    return enter(name);
}

bool TreeRemoval::climb()
{
    Level &above = m_levels[m_levels.size() - 2];
    int parent = above.held;
    if (parent >= 0) {
        above.held = -1;
        --m_held;
    } else {
        parent = ::openat(m_fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (parent < 0 || ::fstat(parent, &st) != 0 || st.st_dev != above.dev || st.st_ino != above.ino) {
            note(parent < 0 ? errno : EXDEV, pathOf(QByteArray()));
            if (parent >= 0)
                ::close(parent);
            return false;
        }
    }
    ::close(m_fd);
    m_fd = parent;
    const QByteArray done = m_levels.back().name;
    m_levels.pop_back();
    if (::unlinkat(m_fd, done.constData(), AT_REMOVEDIR) == 0)
        return true;
    if (errno == EACCES && ::fchmod(m_fd, 0700) == 0 && ::unlinkat(m_fd, done.constData(), AT_REMOVEDIR) == 0)
        return true;
    note(errno, pathOf(done));
    return true;
}

void TreeRemoval::removeRoot()
{
    if (::rmdir(m_root.constData()) == 0)
        return;
    // Our own parent without write access is opened up once.
    const int error = errno;
    const int slash = m_root.lastIndexOf('/');
    if (!(error == EACCES && slash > 0 && ::chmod(m_root.left(slash).constData(), 0700) == 0
          && ::rmdir(m_root.constData()) == 0))
        note(error, m_root);
}

} // namespace

namespace folderremoval {

[[noreturn]] void throwErrno(int error, const QByteArray &path)
{
    throw RuntimeError(errnoText(error) + QStringLiteral(" (") + QFile::decodeName(path)
                       + QLatin1Char(')'));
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
    TreeRemoval(native).run();
}


} // namespace folderremoval
#else
namespace folderremoval {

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

} // namespace folderremoval
#endif
