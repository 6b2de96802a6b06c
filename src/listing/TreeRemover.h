#pragma once
// Removing each archive's extracted tree on a second thread while the next
// archive extracts. A finished tree is first renamed aside, next to the
// scratch folder, under a name of this run's own ("tempUnzip.gone-PID-N"):
// the scratch folder is empty again at once, and nothing walks the old
// tree again. The removal is that of KillFolder (descriptors, links never
// followed); its first failure is kept and reported on the caller's thread
// by finish(), which waits until every tree is gone and meanwhile removes
// alongside: each tree's top folders are shared out between the two
// threads, its own files and the emptied folders go last. Nothing here
// touches a widget.

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class QWidget;

class TreeRemover {
public:
    TreeRemover() = default;
    ~TreeRemover();  // waits, reports nothing
    TreeRemover(const TreeRemover &) = delete;
    TreeRemover &operator=(const TreeRemover &) = delete;

    // Moves `folder` aside and queues it for removal. False when it could
    // not be moved (the caller removes it itself).
    bool retire(const QString &folder);
    // Queues what earlier runs left aside next to `folder` (a run that was
    // killed before its trees were gone).
    void sweepLeftovers(const QString &folder);
    // Waits until everything queued is removed; a failure is shown as
    // KillFolder shows it, in a box owned by `parent`.
    void finish(QWidget *parent);

    // The names trees are moved aside to, for `folder`.
    static QString asideName(const QString &folder, int serial);
    static bool isAsideName(const QString &folder, const QString &name);

private:
    void work();
    void wait();
    // Under m_mutex (released meanwhile): removes one shared-out folder, if
    // there is one. False when there is none.
    bool removePart(std::unique_lock<std::mutex> &lock);
    void removeUnlocked(std::unique_lock<std::mutex> &lock, const QString &path);
    bool idle() const { return m_queue.empty() && m_current.isEmpty() && m_parts.empty() && m_partsUnderWay == 0; }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QString> m_queue;   // trees moved aside, not yet begun
    QString m_current;             // the tree being removed
    std::deque<QString> m_parts;   // its top folders not yet begun
    int m_partsUnderWay = 0;
    bool m_stop = false;
    QString m_failure;
    int m_serial = 0;
    std::thread m_thread;
};
