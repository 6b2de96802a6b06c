#include "ScratchLock.h"

#include "ErrorReport.h"
#include "MessagePump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace {
constexpr int kRetryMs = 100;
}

ScratchLock::ScratchLock(const QString &scratchFolder)
    : m_path(scratchFolder + QStringLiteral(".lock"))
{
}

ScratchLock::~ScratchLock()
{
    release();
}

bool ScratchLock::acquire(const std::function<void()> &onWait, MissingFolder missing)
{
    bool said = false;
    bool created = false;
    while (true) {
        switch (tryAcquire()) {
        case Attempt::Taken:
            return true;
        case Attempt::NoRoom:
            if (missing == MissingFolder::GiveUp || created)
                return false;
            created = true;
            QDir().mkpath(QFileInfo(m_path).absolutePath());
            break;
        case Attempt::HeldElsewhere:
            if (!said && onWait)
                onWait();
            said = true;
            waitLettingMessagesThrough(kRetryMs);
            break;
        }
    }
}

#ifdef Q_OS_UNIX
ScratchLock::Attempt ScratchLock::tryAcquire()
{
    if (m_fd >= 0)
        return Attempt::Taken;
    // The holder removes the file as it lets go, so a run that locked the
    // file just removed tries again on the one the name names now.
    for (int tries = 0; tries < 100; ++tries) {
        bool removed = false;
        const Attempt attempt = lockOnce(removed);
        if (!removed)
            return attempt;
    }
    return Attempt::HeldElsewhere;
}

ScratchLock::Attempt ScratchLock::lockOnce(bool &removed)
{
    const QByteArray native = QFile::encodeName(m_path);
    auto fail = [&](const QString &why) {
        throw RuntimeError(QStringLiteral("The lock file %1 %2; no listing can use the scratch "
                                          "folder beside it until it is removed")
                               .arg(m_path, why));
    };
    // Never through a link, and non-blocking so a pipe put in its place
    // cannot hold the run before it is seen for what it is.
    const int fd = ::open(native.constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        const bool there = ::lstat(native.constData(), &st) == 0;
        if (error == ENOENT || (!there && (error == EACCES || error == EPERM || error == EROFS)))
            return Attempt::NoRoom;
        if (error == ELOOP)
            fail(QStringLiteral("is a link"));
        fail(QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    // Only an empty file of this user's own that no other name reaches is a
    // lock file: someone else's could be taken away or held against us, and
    // a second link makes it some other file of ours, not to be locked,
    // changed or removed.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(QStringLiteral("is not a file"));
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        fail(QStringLiteral("belongs to another user"));
    }
    if (st.st_nlink == 0) {
        // Let go and removed by its holder since it was opened.
        ::close(fd);
        removed = true;
        return Attempt::HeldElsewhere;
    }
    if (st.st_nlink != 1) {
        ::close(fd);
        fail(QStringLiteral("has other names (a hard link)"));
    }
    if (st.st_size != 0) {
        ::close(fd);
        fail(QStringLiteral("holds data, so it is not a lock file"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK || error == EINTR)
            return Attempt::HeldElsewhere;
        fail(QStringLiteral("cannot be locked: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    // The lock counts only on the file the name still names.
    struct stat now;
    if (::lstat(native.constData(), &now) != 0 || now.st_dev != st.st_dev
        || now.st_ino != st.st_ino) {
        ::close(fd);
        removed = true;
        return Attempt::HeldElsewhere;
    }
    if (st.st_mode & 077)
        ::fchmod(fd, 0600);
    m_fd = fd;
    return Attempt::Taken;
}

bool ScratchLock::isHeld() const
{
    return m_fd >= 0;
}

void ScratchLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so nothing of the run outlives it; a run
    // that locked the same file meanwhile sees it gone and tries again.
    const QByteArray native = QFile::encodeName(m_path);
    struct stat ours, named;
    if (::fstat(m_fd, &ours) == 0 && ::lstat(native.constData(), &named) == 0
        && ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
        ::unlink(native.constData());
    ::close(m_fd);
    m_fd = -1;
}
#else
ScratchLock::Attempt ScratchLock::tryAcquire()
{
    if (m_file)
        return Attempt::Taken;
    const QFileInfo info(m_path);
    if (!info.absoluteDir().exists())
        return Attempt::NoRoom;
    if (info.isSymLink() || info.isJunction())
        throw RuntimeError(QStringLiteral("The lock file %1 is a link").arg(m_path));
    auto file = std::make_unique<QLockFile>(m_path);
    // A lock whose process has gone is taken over at once.
    if (file->tryLock(0)) {
        m_file = std::move(file);
        return Attempt::Taken;
    }
    if (file->error() == QLockFile::LockFailedError)
        return Attempt::HeldElsewhere;
    throw RuntimeError(QStringLiteral("The lock file %1 cannot be opened").arg(m_path));
}

bool ScratchLock::isHeld() const
{
    return bool(m_file);
}

void ScratchLock::release()
{
    m_file.reset();
}
#endif
