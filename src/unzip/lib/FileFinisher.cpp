/*
 * Hands descriptors to one worker thread that sets each file's time and closes it, through a queue
 * of at most kQueue items under one mutex and one condition variable. The worker sleeps until
 * kBatch items wait, a producer waits, or the destructor asks it to stop. It then swaps the whole
 * queue out and works outside the lock. finish blocks while the queue is full, and drain returns
 * once the queue is empty and no batch is under way.
 */
#include "FileFinisher.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileFinisher::usable()
{
    struct rlimit limit {};
    // With kQueue at 64 this asks for a limit of at least 512 open descriptors.
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= 8 * kQueue;
}

FileFinisher::FileFinisher()
{
    m_queue.reserve(kQueue);
    m_thread = std::thread([this] { work(); });
}

FileFinisher::~FileFinisher()
{
    drain();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void FileFinisher::finish(int fd, time_t mtime)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_queue.size() >= kQueue) {
        m_producerWaits = true;
        // Freed only when the worker swaps the queue out, which it does at once because
        // m_producerWaits is set.
        m_changed.wait(lock, [&] { return m_queue.size() < kQueue; });
        m_producerWaits = false;
    }
    m_queue.push_back({fd, mtime});
    // Woken for a batch, not for every file.
    if (m_sleeping && m_queue.size() >= kBatch)
        m_changed.notify_all();
}

void FileFinisher::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Makes the worker take even a queue shorter than kBatch. Waiting on m_busy as well covers the
    // batch already swapped out, so every descriptor is closed on return.
    m_producerWaits = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_busy; });
    m_producerWaits = false;
}

void FileFinisher::work()
{
    std::vector<Item> batch;
    batch.reserve(kQueue);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_sleeping = true;
        m_changed.wait(lock, [&] {
            return m_stop || m_queue.size() >= kBatch || (m_producerWaits && !m_queue.empty());
        });
        m_sleeping = false;
        // The destructor drains before stopping, so the queue is empty here.
        if (m_queue.empty() && m_stop)
            return;
        // The producer gets back the cleared batch vector with its reserved room, so later pushes
        // need not allocate while the worker closes files outside the lock.
        batch.swap(m_queue);
        m_busy = true;
        if (m_producerWaits)
            m_changed.notify_all();
        lock.unlock();
        for (const Item &item : batch) {
            const struct timespec times[2] = {{item.mtime, 0}, {item.mtime, 0}};
            futimens(item.fd, times);
            ::close(item.fd);
        }
        batch.clear();
        lock.lock();
        m_busy = false;
        // drain waits for m_busy to clear, so it is woken again here.
        if (m_producerWaits)
            m_changed.notify_all();
    }
}
