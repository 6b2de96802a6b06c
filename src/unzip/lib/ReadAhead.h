#pragma once
// When nothing is stored, reading and checking an entry is all the work its
// data costs, so plain zip entries (stored or deflated, unencrypted) are
// read and checked ahead of the extraction on other threads while the
// extraction creates files and folders. One mechanism serves every use:
// the large entries of the archive under way (several workers, each with
// its own view of the file and its own inflater), its many small ones (one
// thread reading along) and the next archive's while this one is extracted
// (CheckAhead.cpp runs work() on its own thread).
//
// The extraction takes each result in entry order and does everything else
// itself, so files, messages, callbacks and the result code are exactly
// those of reading the entries one after another. An entry no worker has
// started when the extraction gets there is not waited for: take() says
// so and the extraction reads it itself.
//
// The archives libarchive reads come one entry after another from a reader
// no one else can use meanwhile, so one worker reads them along and the
// extraction waits for each (OtherEntries.cpp). Such a reader announces an
// entry's header before reading its data, and may hand the data's bytes
// over as they come, within a window in bytes as well as in entries.

#include "EntryCheck.h"
#include "ZipDirectory.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ReadAhead {
public:
    struct Result {
        bool fallback = false;  // not read here: the extraction reads it itself
        CheckVerdict verdict = CheckVerdict::Stopped;
        uint64_t length = 0;    // bytes the entry gave
        std::string error;      // the verdict in words
        // Its first bytes were looked at (lookAtHeads), and whether they
        // start an archive (such an entry is a fallback).
        bool headLooked = false;
        bool archiveHead = false;
        // A reader of entries one after another: no entry follows this one
        // (its headers ended or failed); after it the reader cannot go on,
        // and then whether its input was cut, and what it said.
        bool last = false;
        bool sourceFailed = false;
        bool sourceCut = false;
        std::string sourceError;
    };
    // What a reader tells of an entry before its data (a header's facts).
    struct Header {
        virtual ~Header() = default;
    };
    class Handover;
    // One worker's way of reading entries (its own file view, decoder...).
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual Result read(size_t index, Handover &handover) = 0;
    };
    // Made on the worker's thread; `abandoned` is set when reads are to end
    // at their next block. Null: that worker reads nothing.
    using MakeReader = std::function<std::unique_ptr<Reader>(const std::atomic<bool> &abandoned)>;

    // What entries are read in: large enough for few calls, small enough
    // to notice a stop within a moment.
    static constexpr size_t kBufferSize = 256 * 1024;

    // Entries that can be read ahead: stored or deflated, unencrypted, with
    // their local header and data of their own.
    static bool plain(const ZipEntry &e);
    // Plain entries large enough to be worth a worker's hand-over; smaller
    // ones are read along in order.
    static bool large(const ZipEntry &e);

    // The large plain entries from `from` on, read by several workers; null
    // when there are too few to be worth the threads.
    static std::unique_ptr<ReadAhead> largeEntries(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries,
                                                   size_t from, bool lookAtHeads = false);
    // The small plain entries, read along by one thread; null when there
    // are too few to be worth it.
    static std::unique_ptr<ReadAhead> smallEntries(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries,
                                                   bool lookAtHeads = false);

    // fd and entries must outlive the object. covered[i]: entry i is read
    // here. threads: workers of its own (0: the caller runs work()).
    // window: how far beyond the entry taken last results may wait.
    // lookAtHeads (archives within archives): each entry's first bytes are
    // looked at, and one that starts an archive is handed back so that the
    // extraction reads it once, holding its bytes as they pass.
    ReadAhead(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries, std::vector<char> covered,
              unsigned threads, size_t window, bool lookAtHeads = false);
    // Any reader: `count` entries at most (SIZE_MAX: until one is the last),
    // covered as above (empty: all). byteWindow: how many handed-over bytes
    // may wait. extractionWaits: the extraction cannot read an entry itself,
    // so take() waits for every one rather than falling back.
    ReadAhead(MakeReader makeReader, std::vector<char> covered, size_t count, unsigned threads, size_t window,
              size_t byteWindow, bool extractionWaits);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Reads covered entries as they come, until none is left to start or
    // it is abandoned. What each worker runs.
    void work();

    bool covers(size_t index) const { return index < m_end && covered(index); }
    // Entry `index`'s result, waiting while a worker reads it. Entries are
    // taken in rising order, each once; the ones between are dropped, and
    // so are its bytes not taken yet.
    Result take(size_t index);
    // Before take(), for a reader that announces headers: entry `index`'s
    // header, waiting for it (null if none was announced).
    std::unique_ptr<Header> takeHeader(size_t index);
    // Before take(): the next block of entry `index`'s bytes, waiting for
    // it; false once there are no more.
    bool takeBytes(size_t index, std::vector<char> &block);
    // No more entries are started; those started are still finished. From
    // end() on, entries are not covered.
    void stopStarting();
    size_t end() const { return m_end; }
    // The extraction ends early: reads under way give up at their next block.
    void abandon();
    // Each result taken adds one to `counter` (set before any take).
    void countTakenIn(std::atomic<uint64_t> *counter) { m_taken = counter; }

    static unsigned defaultWorkers();

private:
    struct Slot {
        size_t index = SIZE_MAX;  // the entry it holds, if any
        bool done = false;
        Result result;
        std::unique_ptr<Header> header;
        bool announced = false;
        std::deque<std::vector<char>> blocks;  // bytes handed over, not taken yet
        bool dropBlocks = false;               // the extraction wants no more of them
    };
    friend class Handover;
    bool covered(size_t index) const { return m_covered.empty() || m_covered[index] != 0; }
    // With m_mutex held by `lock`: the next entry to start, waiting while
    // the window is full; false when none is left.
    bool nextToStart(std::unique_lock<std::mutex> &lock, size_t &index);
    // With m_mutex held: the extraction is at entry `index`. When it waits
    // for every entry, also until a worker holds it; null when none will.
    Slot *reach(std::unique_lock<std::mutex> &lock, size_t index);
    void consumerWaitFor(std::unique_lock<std::mutex> &lock, size_t index, const std::function<bool()> &ready);
    void dropBlocks(Slot &slot);

    const MakeReader m_makeReader;
    const std::vector<char> m_covered;
    const size_t m_count;
    const size_t m_window;
    const size_t m_byteWindow;
    const bool m_extractionWaits;
    size_t m_heldBytes = 0;  // in every slot's blocks
    size_t m_end = SIZE_MAX;  // the extraction's side only
    std::atomic<uint64_t> *m_taken = nullptr;

    std::mutex m_mutex;
    std::vector<Slot> m_slots;  // entry i in slot i % m_window
    size_t m_next = 0;          // the next entry a worker may start
    size_t m_limit = SIZE_MAX;  // none from here on is started
    size_t m_consumer = 0;      // the entry the extraction waits for or took last
    bool m_stop = false;
    // Whom to wake: workers once m_consumer reaches its mark (they sleep
    // while the window is full, until half of it is taken, not for every
    // entry taken); the extraction when the entry it waits for is done.
    size_t m_workersWaitFor = SIZE_MAX;
    size_t m_consumerWaitsFor = SIZE_MAX;
    std::condition_variable m_workersWake;
    std::condition_variable m_consumerWake;
    // Set as the extraction ends: reads under way end at their next block.
    std::atomic<bool> m_abandoned{false};
    std::vector<std::thread> m_threads;
};

// A worker's side of one entry it reads.
class ReadAhead::Handover {
public:
    Handover(ReadAhead &ahead, size_t index) : m_ahead(ahead), m_index(index) {}
    // The entry's header, for the extraction to go on with while its data is read.
    void announce(std::unique_ptr<Header> header);
    // A block of the entry's bytes, waiting while the byte window is full
    // (a block larger than the window waits until it is empty). False when
    // the reading is abandoned.
    bool pass(const char *data, size_t size);

private:
    ReadAhead &m_ahead;
    size_t m_index;
};
