#include "CheckAhead.h"

#include "ArchiveView.h"
#include "EndRecord.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<uint64_t> g_served{0};

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static bool of(int fd, FileIdentity &id)
    {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
#ifdef __APPLE__
        id.mtime = st.st_mtimespec;
        id.ctime = st.st_ctimespec;
#else
        id.mtime = st.st_mtim;
        id.ctime = st.st_ctim;
#endif
        return true;
    }
    bool operator==(const FileIdentity &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
               && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool sameData(const ZipEntry &a, const ZipEntry &b)
{
    return a.dataOffset == b.dataOffset && a.compressed == b.compressed && a.size == b.size && a.crc == b.crc
           && a.compMethod == b.compMethod && a.encryption == b.encryption
           && a.localHeaderFound == b.localHeaderFound && a.overlapping == b.overlapping;
}

// One archive read ahead: its directory, then its plain entries in order,
// by the reading thread running the ReadAhead's work.
struct Job {
    explicit Job(std::string p) : path(std::move(p)) {}

    // Under `mutex`: nothing more of it is read.
    void abandonLocked()
    {
        abandoned = true;
        if (ahead)
            ahead->abandon();
    }

    const std::string path;
    FileIdentity id;
    std::vector<ZipEntry> entries;
    std::unique_ptr<ReadAhead> ahead;  // made once its directory is read

    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;      // opened and its directory read (or given up)
    bool abandoned = false;
};

class Reader {
public:
    static Reader &instance()
    {
        // Never destroyed: a program that hints and never says the end
        // leaves its thread waiting, and nothing of it needs undoing.
        static Reader *reader = new Reader;
        return *reader;
    }

    void hint(const std::string &path)
    {
        if (path.empty()) {
            end();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &job : m_jobs) {
            if (job->path == path)
                return;
        }
        m_pending = path;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        m_wake.notify_one();
    }

    // Nothing more is coming: what is under way gives up at its next block
    // and the thread ends, so none is left when the program ends.
    void end()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.clear();
            for (const auto &job : m_jobs) {
                std::lock_guard<std::mutex> jobLock(job->mutex);
                job->abandonLocked();
            }
            m_jobs.clear();
            m_quit = true;
            ending.swap(m_thread);
        }
        m_wake.notify_all();
        m_idle.notify_all();
        if (ending.joinable())
            ending.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = false;
        m_reading = false;
    }

    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending.empty() && !m_reading; });
    }

    std::shared_ptr<Job> take(const std::string &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Being extracted now: not to be read a second time.
        if (m_pending == path) {
            m_pending.clear();
            m_idle.notify_all();
        }
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
            if ((*it)->path == path) {
                std::shared_ptr<Job> job = *it;
                m_jobs.erase(it);
                return job;
            }
        }
        return nullptr;
    }

private:
    void loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_reading = false;
                m_idle.notify_all();
                m_wake.wait(lock, [&] { return !m_pending.empty() || m_quit; });
                if (m_quit)
                    return;
                m_reading = true;
                job = std::make_shared<Job>(m_pending);
                m_pending.clear();
                // The one before stays claimable while this one is read.
                if (m_jobs.size() == 2) {
                    {
                        std::lock_guard<std::mutex> jobLock(m_jobs.front()->mutex);
                        m_jobs.front()->abandonLocked();
                    }
                    m_jobs.pop_front();
                }
                m_jobs.push_back(job);
            }
            read(*job);
        }
    }

    static void read(Job &job)
    {
        // Not a FIFO's open that never returns: regular files only.
        const int fd = ::open(job.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        ArchiveView view;
        const bool usable = fd >= 0 && prepare(job, fd, view);
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            if (usable && !job.abandoned) {
                std::vector<char> plain(job.entries.size());
                for (size_t i = 0; i < job.entries.size(); ++i)
                    plain[i] = ReadAhead::plain(job.entries[i]) ? 1 : 0;
                // Every result is kept until the extraction comes.
                job.ahead = std::make_unique<ReadAhead>(fd, uint64_t(job.id.size), job.entries, std::move(plain), 0,
                                                        job.entries.size());
                job.ahead->countTakenIn(&g_served);
            }
            job.ready = true;
        }
        job.changed.notify_all();
        // Set above on this thread, never changed after.
        if (job.ahead)
            job.ahead->work();
        if (fd >= 0)
            ::close(fd);
    }

    static bool prepare(Job &job, int fd, ArchiveView &view)
    {
        if (!FileIdentity::of(fd, job.id))
            return false;
        const uint64_t size = uint64_t(job.id.size);
        const EndRecord end = findEndRecord(fd, size);
        if (!end.found || end.entries > checkahead::kMaxEntries || !view.setUp(fd, size, ViewPlan()))
            return false;
        ZipDirectory dir = readZipDirectory(view, fd, size);
        // A damaged archive is read the careful way, once.
        if (dir.source != ZipDirectory::Source::CentralDirectory || dir.entries.size() > checkahead::kMaxEntries)
            return false;
        job.entries = std::move(dir.entries);
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_pending;
    std::deque<std::shared_ptr<Job>> m_jobs;  // the latest two, claimable
    std::thread m_thread;
    bool m_quit = false;  // end() waits for the thread to leave
    bool m_reading = false;  // the thread is on a job
    std::condition_variable m_idle;
};

} // namespace

namespace checkahead {

void hint(const std::string &path)
{
    Reader::instance().hint(path);
}

void waitUntilIdle()
{
    Reader::instance().waitUntilIdle();
}

uint64_t resultsServed()
{
    return g_served.load(std::memory_order_relaxed);
}

std::shared_ptr<ReadAhead> claim(const std::string &path, int fd, const std::vector<ZipEntry> &entries)
{
    std::shared_ptr<Job> job = Reader::instance().take(path);
    if (!job)
        return nullptr;
    FileIdentity id;
    const bool known = FileIdentity::of(fd, id);
    std::unique_lock<std::mutex> lock(job->mutex);
    job->changed.wait(lock, [&] { return job->ready; });
    if (!job->ahead)
        return nullptr;
    bool same = known && job->id == id && job->entries.size() == entries.size();
    for (size_t i = 0; same && i < entries.size(); ++i)
        same = sameData(job->entries[i], entries[i]);
    job->ahead->stopStarting();
    if (!same) {
        job->abandonLocked();
        return nullptr;
    }
    // The job keeps the entries the reading ahead refers to.
    return std::shared_ptr<ReadAhead>(job, job->ahead.get());
}

} // namespace checkahead
