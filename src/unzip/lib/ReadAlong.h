#pragma once
// An archive of many small entries costs, when nothing is stored, creating
// its files and reading its entries in about equal parts. Read-along reads
// and checks the small plain entries in entry order on a thread of its own
// while the extraction creates the files; the extraction takes each result
// when it gets there (large entries are the workers' of EntryVerifier).

#include "CheckAhead.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class ReadAlong final : public CheckedAhead {
public:
    // Whether `entries` has enough small plain entries to be worth a thread.
    static bool worthwhile(const std::vector<ZipEntry> &entries);

    // fd and entries must outlive the object.
    ReadAlong(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries);
    ~ReadAlong() override;
    ReadAlong(const ReadAlong &) = delete;
    ReadAlong &operator=(const ReadAlong &) = delete;

    bool covers(size_t index) const override { return m_covered[index] != 0; }
    // Entries are to be taken in rising order; the ones between are dropped.
    EntryVerifier::Result take(size_t index) override;
    // Large entries are all left to the workers.
    size_t end() const override { return 0; }
    void abandon() override;

private:
    // Results wait in a ring: entries in [m_consumer, m_consumer + kRing).
    static constexpr size_t kRing = 1024;
    struct Slot {
        size_t index = SIZE_MAX;
        EntryVerifier::Result result;
    };
    void read();

    int m_fd;
    uint64_t m_fileSize;
    const std::vector<ZipEntry> &m_entries;
    std::vector<char> m_covered;
    std::vector<Slot> m_ring;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_done = 0;       // entries before it are read (or skipped)
    size_t m_consumer = 0;   // the entry the extraction waits for or took last
    bool m_finished = false; // the reader has stopped
    // Whom to wake: the reader once m_consumer reaches its mark, the
    // extraction once m_done passes its mark (SIZE_MAX: nobody waits).
    size_t m_readerWaitsFor = SIZE_MAX;
    size_t m_consumerWaitsFor = SIZE_MAX;
    std::atomic<bool> m_abandoned{false};
    std::thread m_thread;
};
