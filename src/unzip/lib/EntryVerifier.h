#pragma once
// When nothing is stored, reading and checking an entry is all the work
// its data costs: plain (stored and deflated, unencrypted) entries are read
// and checked ahead of the extraction on worker threads, each with its own
// view of the file and its own inflater, while the calling thread creates
// files and folders. The extraction takes each result in entry order and
// does everything else itself, so files, messages, callbacks and the result
// code are exactly those of reading the entries one after another.

#include "ArchiveView.h"
#include "ViewStream.h"
#include "ZipDirectory.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What every check reads an entry's data in (the verifier's workers, the
// reading ahead and along): large enough for few calls, small enough to
// notice a stop within a moment.
constexpr size_t kCheckBufferSize = 256 * 1024;

class EntryVerifier {
public:
    struct Result {
        bool fallback = false;  // not for this path: read it the usual way
        bool ok = false;
        uint64_t produced = 0;
        std::string error;
    };

    // Entries our own reader checks: stored or deflated, unencrypted, with
    // their local header and data of their own.
    static bool plain(const ZipEntry &e);
    // Plain entries large enough to be worth handing to a worker.
    static bool readable(const ZipEntry &e);
    // Whether enough entries from `from` on are readable here to be worth
    // the threads.
    static bool worthwhile(const std::vector<ZipEntry> &entries, size_t from = 0);

    // fd and entries must outlive the verifier. workers >= 1. Entries before
    // `from` are left to others (they were checked ahead).
    EntryVerifier(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries, unsigned workers,
                  size_t from = 0);
    ~EntryVerifier();
    EntryVerifier(const EntryVerifier &) = delete;
    EntryVerifier &operator=(const EntryVerifier &) = delete;

    bool covers(size_t index) const { return m_readable[index] != 0; }
    // Waits until entry `index` (one it covers) is checked. Entries are to
    // be taken in rising order; the ones between are dropped.
    Result take(size_t index);

    static unsigned defaultWorkers();

private:
    // Entries in [consumer, consumer + kAhead) have slots of their own.
    static constexpr size_t kAhead = 256;
    struct Slot {
        size_t index = SIZE_MAX;  // the entry it holds, if any
        bool done = false;
        Result result;
    };
    void work();
    Result check(size_t index, class ArchiveView &view, class ViewReader &reader, std::vector<char> &buffer);

    int m_fd;
    uint64_t m_fileSize;
    const std::vector<ZipEntry> &m_entries;
    std::vector<char> m_readable;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;       // next entry to hand to a worker
    size_t m_consumer = 0;   // the entry the extraction waits for or took last
    bool m_stop = false;
    // Set as the verifier goes: checks under way end at their next block, so
    // an extraction stopped early does not wait for entries it will not take.
    std::atomic<bool> m_abandoned{false};
    // What the extraction's own thread reads with when it gets ahead.
    ArchiveView m_ownView;
    ViewReader m_ownReader;
    std::vector<char> m_ownBuffer;
    std::vector<std::thread> m_threads;
};

// Reads one plain entry to its end through `view` with every check.
EntryVerifier::Result checkPlainEntry(const ZipEntry &e, ArchiveView &view, ViewReader &reader,
                                      std::vector<char> &buffer, const std::atomic<bool> *abandoned);
