/*
 * Removes extracted trees on one worker thread, started by the first retire or sweepLeftovers that
 * queues something. The worker takes one tree at a time from m_queue into m_current, follows a
 * chain of lone subfolders down to at most 8 levels and puts the folders found at that level into
 * m_parts. Both the worker and a caller inside wait() take parts from there, and m_current itself
 * is removed only once no part is waiting or under way. All of the state is guarded by m_mutex,
 * every change is signalled on m_changed, and only the first failure message is kept until finish
 * takes it.
 */
#include "TreeRemover.h"

#include "ErrorReport.h"
#include "DirectorySearch.h"
#include "ScratchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

TreeRemover::~TreeRemover()
{
    // wait() first lets this thread help until all is idle; then the worker, woken with m_stop set
    // and nothing queued, returns and is joined.
    wait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

QString TreeRemover::asideName(const QString &folder, int serial)
{
    // The process id and a serial keep the names apart between concurrent runs and between trees
    // of one run: pid 4321, serial 2 gives "tempUnzip.gone-4321-2".
    return folder + QStringLiteral(".gone-%1-%2").arg(QCoreApplication::applicationPid()).arg(serial);
}

bool TreeRemover::isAsideName(const QString &folder, const QString &name)
{
    // Any process id matches, so trees left by earlier processes are found too.
    return name.startsWith(QFileInfo(folder).fileName() + QStringLiteral(".gone-"));
}

bool TreeRemover::retire(const QString &folder)
{
    // A link or another user's folder is refused; false tells the caller to remove it itself.
    if (!isOwnFolder(folder))
        return false;
    const QString aside = asideName(folder, ++m_serial);
    // A rename within the same parent; when it fails nothing is queued.
    if (std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(aside).constData()) != 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(aside);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_changed.notify_all();
    return true;
}

void TreeRemover::sweepLeftovers(const QString &folder)
{
    const QFileInfo info(folder);
    const QStringList names = QDir(info.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString &name : names) {
        const QString path = info.path() + QLatin1Char('/') + name;
        // Only our own folders: a link or someone else's is left alone.
        if (isAsideName(folder, name) && isOwnFolder(path))
            m_queue.push_back(path);
    }
    if (!m_queue.empty() && !m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_changed.notify_all();
}

void TreeRemover::removeUnlocked(std::unique_lock<std::mutex> &lock, const QString &path)
{
    lock.unlock();
    QString failure;
    try {
        removeFolderTree(path);
    } catch (const RuntimeError &e) {
        failure = e.description();
    }
    lock.lock();
    // Only the first failure is kept; later ones are dropped.
    if (m_failure.isEmpty())
        m_failure = failure;
}

bool TreeRemover::removePart(std::unique_lock<std::mutex> &lock)
{
    if (m_parts.empty())
        return false;
    const QString part = m_parts.front();
    m_parts.pop_front();
    // Counted before the lock is released, so the worker cannot remove m_current while this part
    // is still being removed.
    ++m_partsUnderWay;
    removeUnlocked(lock, part);
    --m_partsUnderWay;
    m_changed.notify_all();
    return true;
}

void TreeRemover::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] {
            return m_stop || !m_queue.empty() || !m_parts.empty() || (!m_current.isEmpty() && m_partsUnderWay == 0);
        });
        if (removePart(lock))
            continue;
        if (!m_current.isEmpty()) {
            // The other thread is still on one of its folders.
            if (m_partsUnderWay > 0) {
                m_changed.wait(lock);
                continue;
            }
            // The folders shared out are gone: the rest, and itself.
            const QString tree = m_current;
            removeUnlocked(lock, tree);
            m_current.clear();
            m_changed.notify_all();
            continue;
        }
        if (m_queue.empty())
            return;  // stopping
        const QString tree = m_queue.front();
        m_queue.pop_front();
        // m_current is set before unlocking, so idle() stays false during the scan and wait() does
        // not return early.
        m_current = tree;
        lock.unlock();
        // Real folders only: a link inside is removed as a link, with the
        // tree's own files. Many archives hold one folder at the top: the
        // folders are shared out where there are several.
        QStringList parts;
        QString level = tree;
        // For tree/a/b holding c and d: depth 0 finds [tree/a], depth 1 finds [tree/a/b], depth 2
        // finds two folders and stops, so c and d are shared out. A tree with no subfolders gives
        // no parts and is removed whole by the worker.
        for (int depth = 0; depth < 8; ++depth) {
            parts.clear();
            for (const FolderEntry &e : readFolder(level + QLatin1Char('/'))) {
                if (e.kind == EntryKind::Folder)
                    parts << level + QLatin1Char('/') + e.name;
            }
            if (parts.size() != 1)
                break;
            level = parts.first();
        }
        lock.lock();
        for (const QString &part : parts)
            m_parts.push_back(part);
        m_changed.notify_all();
    }
}

void TreeRemover::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (idle())
            return;
        // The caller's thread has nothing else to do: it takes folders too.
        if (!removePart(lock))
            m_changed.wait(lock);
    }
}

void TreeRemover::finish(QWidget *parent)
{
    wait();
    QString failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The failure is swapped out, so a later finish does not report it again.
        failure.swap(m_failure);
    }
    if (failure.isEmpty())
        return;
    ErrorReport rep(parent, QStringLiteral("modKillFolder.KillFolder"));
    // The failure is thrown inside rep.run so it is shown as KillFolder's statement 104.
    rep.run(104, [&] { throw RuntimeError(failure); });
}
