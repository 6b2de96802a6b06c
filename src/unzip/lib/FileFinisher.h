#pragma once
// When nothing is stored, a small entry's file costs four system calls:
// create, set its size, set its time, close. The last two touch nothing the
// extraction looks at again (unless it compares times, see the caller), so
// they are done here on a thread of their own, in the order given, while
// the extraction goes on to the next entry. drain() (and the destructor)
// returns once every file handed over has its time and is closed.

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

class FileFinisher {
public:
    FileFinisher();
    ~FileFinisher();
    FileFinisher(const FileFinisher &) = delete;
    FileFinisher &operator=(const FileFinisher &) = delete;

    // Sets fd's modification (and access) time to mtime and closes it.
    void finish(int fd, time_t mtime);
    void drain();

    // Files handed over at most at once: each holds a descriptor open, so
    // twice this many may be open beside the caller's own (see usable()).
    static constexpr size_t kQueue = 64;
    static constexpr size_t kBatch = kQueue / 4;
    // Whether the process may open enough descriptors for it.
    static bool usable();

private:
    struct Item {
        int fd;
        time_t mtime;
    };
    void work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Item> m_queue;  // handed over, not yet taken by the thread
    bool m_busy = false;        // the thread is finishing a batch
    bool m_sleeping = false;    // the thread waits for work
    bool m_producerWaits = false;
    bool m_stop = false;
    std::thread m_thread;
};
