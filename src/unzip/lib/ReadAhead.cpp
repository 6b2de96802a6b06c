/*
 * Reads entries on worker threads ahead of an extraction that takes their results in rising order.
 * Workers claim indexes from m_next under m_mutex in nextToStart and read each into slot index %
 * m_window with a Reader built on their own thread. The extraction's takeHeader, takeBytes and
 * take all go through reach, which records m_consumer so that workers parked on a full window wake
 * once half of it is taken. Handed-over blocks are counted in m_heldBytes against m_byteWindow. A
 * slot whose index has changed belongs to a later entry, so any late writer leaves it alone. take
 * drops blocks not yet taken, so it comes last for an index.
 */
#include "ReadAhead.h"

#include "ArchiveView.h"
#include "EntryStream.h"
#include "InnerArchive.h"
#include "ViewStream.h"
#include "ZipFormat.h"

#include <zip.h>

#include <algorithm>

namespace {

// Handing an entry to another thread costs more than reading a small one.
constexpr uint64_t kWorthHandingOver = 64 * 1024;
// Below this many small entries a thread reading along costs more than it saves.
constexpr size_t kWorthReadingAlong = 256;
// How far results may run ahead of the extraction: large entries (a few
// at a time, each a worker's), small ones (many, read in order).
constexpr size_t kLargeWindow = 256;
constexpr size_t kSmallWindow = 1024;

// Plain but under kWorthHandingOver compressed bytes, so the large and small sets never share an
// entry.
bool small(const ZipEntry &e)
{
    return ReadAhead::plain(e) && !ReadAhead::large(e);
}

// A zip's plain entries, each read straight from the file by its own
// decoder, with a view of the file of this worker's own.
class ZipEntryReader final : public ReadAhead::Reader {
public:
    ZipEntryReader(const std::vector<ZipEntry> &entries, const std::atomic<bool> &abandoned, bool lookAtHeads)
        : m_entries(entries), m_abandoned(abandoned), m_lookAtHeads(lookAtHeads), m_buffer(ReadAhead::kBufferSize)
    {
    }
    // A false here makes the MakeReader lambda return null, so this worker reads nothing.
    bool setUp(int fd, uint64_t fileSize) { return m_view.setUp(fd, fileSize, ViewPlan()); }

    ReadAhead::Result read(size_t index, ReadAhead::Handover &) override
    {
        // The stat is filled from the central directory's fields, so the decoder is opened over
        // this worker's own view at dataOffset.
        const ZipEntry &e = m_entries[index];
        zip_stat_t st;
        zip_stat_init(&st);
        st.size = e.size;
        st.comp_size = e.compressed;
        st.crc = e.crc;
        st.comp_method = uint16_t(e.compMethod);
        st.encryption_method = ZIP_EM_NONE;
        ReadAhead::Result r;
        std::unique_ptr<EntryStream> stream = m_reader.open(m_view, e.dataOffset, e.compressed, st);
        // No decoder for it here: the extraction reads the entry itself.
        if (!stream) {
            r.fallback = true;
            return r;
        }
        EntryCheck check(e.size, true, e.crc);
        if (!m_lookAtHeads) {
            r.verdict = readThrough(*stream, check, m_buffer.data(), m_buffer.size(), nullptr, r.error, &m_abandoned);
            r.length = check.length();
            return r;
        }
        ArchiveHead head(e.size);
        // The callback returns true until the head has decided that the bytes start an archive.
        auto look = [&](const char *data, size_t size) {
            head.take(data, size);
            return !(head.decided() && head.archive());
        };
        const BlockSink sink(look);
        r.verdict = readThrough(*stream, check, m_buffer.data(), m_buffer.size(), &sink, r.error, &m_abandoned);
        r.length = check.length();
        // Called only after readThrough has returned, before archive() is read.
        head.end();
        r.headLooked = true;
        r.archiveHead = head.archive();
        return r;
    }

private:
    const std::vector<ZipEntry> &m_entries;
    const std::atomic<bool> &m_abandoned;
    const bool m_lookAtHeads;
    ArchiveView m_view;
    ViewReader m_reader;
    std::vector<char> m_buffer;
};

} // namespace

bool ReadAhead::plain(const ZipEntry &e)
{
    using namespace zipformat;
    // A stored entry counts only when its sizes agree: stored with size 10 and compressed 22 is
    // not plain.
    const bool simple = e.compMethod == kMethodDeflated || (e.compMethod == kMethodStored && e.size == e.compressed);
    return simple && e.encryption == ZIP_EM_NONE && e.localHeaderFound && !e.overlapping;
}

bool ReadAhead::large(const ZipEntry &e)
{
    // Compressed 65535 bytes is small; 65536 is large.
    return plain(e) && e.compressed >= kWorthHandingOver;
}

unsigned ReadAhead::defaultWorkers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // Four or more cores give 3 workers, 2 or 3 cores give 2, otherwise 1 (including a count of 0
    // when it is unknown).
    return cores >= 4 ? 3 : cores >= 2 ? 2 : 1;
}

std::unique_ptr<ReadAhead> ReadAhead::largeEntries(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries,
                                                   size_t from, bool lookAtHeads)
{
    // Sized to all entries so that indexes match. Entries before `from` stay uncovered.
    std::vector<char> covered(entries.size());
    size_t found = 0;
    for (size_t i = from; i < entries.size(); ++i) {
        covered[i] = large(entries[i]) ? 1 : 0;
        found += size_t(covered[i]);
    }
    // A single large entry gains nothing from workers.
    if (found < 2)
        return nullptr;
    return std::make_unique<ReadAhead>(fd, fileSize, entries, std::move(covered), defaultWorkers(), kLargeWindow,
                                       lookAtHeads);
}

std::unique_ptr<ReadAhead> ReadAhead::smallEntries(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries,
                                                   bool lookAtHeads)
{
    std::vector<char> covered(entries.size());
    size_t found = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        covered[i] = small(entries[i]) ? 1 : 0;
        found += size_t(covered[i]);
    }
    if (found < kWorthReadingAlong)
        return nullptr;
    return std::make_unique<ReadAhead>(fd, fileSize, entries, std::move(covered), 1, kSmallWindow, lookAtHeads);
}

// The lambda holds `entries` by reference, hence the outlive rule. byteWindow is 0 and
// extractionWaits false: zip readers hand over no bytes, and the extraction can always read an
// entry itself.
ReadAhead::ReadAhead(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries, std::vector<char> covered,
                     unsigned threads, size_t window, bool lookAtHeads)
    : ReadAhead(
          [fd, fileSize, &entries, lookAtHeads](const std::atomic<bool> &abandoned) -> std::unique_ptr<Reader> {
              auto reader = std::make_unique<ZipEntryReader>(entries, abandoned, lookAtHeads);
              if (!reader->setUp(fd, fileSize))
                  return nullptr;
              return reader;
          },
          std::move(covered), entries.size(), threads, window, 0, false)
{
}

ReadAhead::ReadAhead(MakeReader makeReader, std::vector<char> covered, size_t count, unsigned threads,
                     size_t window, size_t byteWindow, bool extractionWaits)
    : m_makeReader(std::move(makeReader)), m_covered(std::move(covered)), m_count(count),
      m_window(std::max<size_t>(window, 1)), m_byteWindow(byteWindow), m_extractionWaits(extractionWaits),
      m_slots(m_window)
{
    // Started last, once every member exists; with threads 0 none start and the caller runs
    // work().
    for (unsigned k = 0; k < threads; ++k)
        m_threads.emplace_back([this] { work(); });
}

ReadAhead::~ReadAhead()
{
    // Wakes workers waiting for room or for the window and cuts reads short; only then can join
    // return.
    abandon();
    for (std::thread &t : m_threads)
        t.join();
}

void ReadAhead::abandon()
{
    // Set before locking: a read in progress does not take the lock and sees the flag at its next
    // block.
    m_abandoned = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_workersWake.notify_all();
    m_consumerWake.notify_all();
}

void ReadAhead::stopStarting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries below m_next are already started and still finish. With m_next at 12, nothing from
    // 12 on starts and covers(12) is false.
    m_limit = std::min(m_limit, m_next);
    m_end = m_limit;
}

bool ReadAhead::nextToStart(std::unique_lock<std::mutex> &lock, size_t &index)
{
    for (;;) {
        // Entries the extraction has passed are its own.
        m_next = std::max(m_next, m_consumer);
        // Uncovered entries are skipped, so m_next can jump past many at once.
        while (m_next < m_count && m_next < m_limit && !covered(m_next))
            ++m_next;
        if (m_stop || m_next >= m_count || m_next >= m_limit)
            return false;
        // With m_consumer 10 and m_window 256, entries up to 265 may start.
        if (m_next < m_consumer + m_window) {
            index = m_next++;
            return true;
        }
        // At m_next 266 the worker sleeps until the extraction reaches 266 - 128 = 138.
        m_workersWaitFor = m_next - m_window / 2;
        m_workersWake.wait(lock);
    }
}

void ReadAhead::work()
{
    // Built outside the lock, so one slow setup does not hold up the others.
    const std::unique_ptr<Reader> reader = m_makeReader(m_abandoned);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!reader) {
        // An extraction waiting for every entry must not wait for this one's.
        if (m_extractionWaits)
            m_limit = std::min(m_limit, m_next);
        m_consumerWake.notify_all();
        return;
    }
    size_t index = 0;
    while (nextToStart(lock, index)) {
        Slot &slot = m_slots[index % m_window];
        // Any blocks the previous occupant left are discounted from m_heldBytes and dropped.
        dropBlocks(slot);  // of an entry dropped unread
        slot.index = index;
        slot.done = slot.announced = slot.dropBlocks = false;
        slot.header.reset();
        // Unlocked while reading, so other workers and the extraction go on.
        lock.unlock();
        Handover handover(*this, index);
        Result r = reader->read(index, handover);
        lock.lock();
        if (r.last) {
            // No later entry is started, and reach returns null for them rather than waiting.
            m_limit = std::min(m_limit, index + 1);
            m_consumerWake.notify_all();
        }
        // A slot taken over meanwhile belongs to a later entry.
        if (slot.index == index) {
            slot.result = std::move(r);
            slot.done = true;
            // Only the extraction's wait for this exact index is woken.
            if (m_consumerWaitsFor == index)
                m_consumerWake.notify_all();
        }
    }
}

void ReadAhead::Handover::announce(std::unique_ptr<Header> header)
{
    std::lock_guard<std::mutex> lock(m_ahead.m_mutex);
    Slot &slot = m_ahead.m_slots[m_index % m_ahead.m_window];
    // Another entry has taken the slot: the header is discarded.
    if (slot.index != m_index)
        return;
    slot.header = std::move(header);
    slot.announced = true;
    if (m_ahead.m_consumerWaitsFor == m_index)
        m_ahead.m_consumerWake.notify_all();
}

bool ReadAhead::Handover::pass(const char *data, size_t size)
{
    ReadAhead &a = m_ahead;
    std::unique_lock<std::mutex> lock(a.m_mutex);
    Slot &slot = a.m_slots[m_index % a.m_window];
    for (;;) {
        if (a.m_stop)
            return false;
        if (slot.index != m_index || slot.dropBlocks)
            return true;  // not wanted: the entry is still read to its verdict
        // Nothing held lets any block through. With a 1 MiB window and 900 KiB held, a 256 KiB
        // block waits.
        if (a.m_heldBytes == 0 || a.m_heldBytes + size <= a.m_byteWindow)
            break;
        a.m_workersWake.wait(lock);
    }
    // The bytes are copied; the caller's buffer may be reused on return.
    slot.blocks.emplace_back(data, data + size);
    a.m_heldBytes += size;
    if (a.m_consumerWaitsFor == m_index)
        a.m_consumerWake.notify_all();
    return true;
}

ReadAhead::Slot *ReadAhead::reach(std::unique_lock<std::mutex> &lock, size_t index)
{
    m_consumer = index;
    // Workers parked on the window wake once, when the extraction reaches their mark, and the mark
    // is cleared.
    if (m_consumer >= m_workersWaitFor) {
        m_workersWaitFor = SIZE_MAX;
        m_workersWake.notify_all();
    }
    Slot &slot = m_slots[index % m_window];
    // Waits until a worker has claimed this index, or until m_limit shows none will.
    if (m_extractionWaits)
        consumerWaitFor(lock, index, [&] { return slot.index == index || index >= m_limit; });
    return slot.index == index ? &slot : nullptr;
}

void ReadAhead::consumerWaitFor(std::unique_lock<std::mutex> &lock, size_t index, const std::function<bool()> &ready)
{
    if (ready())
        return;
    // Lets notifiers wake the extraction only for this index. m_stop also ends the wait, so
    // callers test again.
    m_consumerWaitsFor = index;
    m_consumerWake.wait(lock, [&] { return m_stop || ready(); });
    m_consumerWaitsFor = SIZE_MAX;
}

// Later pass calls for this slot return true without storing anything.
void ReadAhead::dropBlocks(Slot &slot)
{
    for (const std::vector<char> &block : slot.blocks)
        m_heldBytes -= block.size();
    slot.blocks.clear();
    slot.dropBlocks = true;
    if (m_byteWindow > 0)  // a worker may wait for room
        m_workersWake.notify_all();
}

std::unique_ptr<ReadAhead::Header> ReadAhead::takeHeader(size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot *slot = reach(lock, index);
    if (!slot)
        return nullptr;
    // Null when the reader finished without announcing. The move leaves the slot's header empty,
    // so a second call also gets null.
    consumerWaitFor(lock, index, [&] { return slot->announced || slot->done; });
    return std::move(slot->header);
}

bool ReadAhead::takeBytes(size_t index, std::vector<char> &block)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot *slot = reach(lock, index);
    if (!slot)
        return false;
    // Returns false once the read is done and every block is taken, or on stop.
    consumerWaitFor(lock, index, [&] { return !slot->blocks.empty() || slot->done; });
    if (slot->blocks.empty())
        return false;
    block = std::move(slot->blocks.front());
    slot->blocks.pop_front();
    m_heldBytes -= block.size();
    // A taken block frees room in the byte window for a waiting pass.
    m_workersWake.notify_all();
    return true;
}

ReadAhead::Result ReadAhead::take(size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot *slot = reach(lock, index);
    Result r;
    if (!slot) {
        // No worker has it: the extraction reads it rather than waits.
        m_next = std::max(m_next, index + 1);
        r.fallback = true;
        return r;
    }
    // Done before waiting, so a worker blocked in pass is released and can reach its verdict.
    dropBlocks(*slot);
    consumerWaitFor(lock, index, [&] { return slot->done; });
    if (!slot->done) {
        r.fallback = true;  // abandoned meanwhile
        return r;
    }
    r = std::move(slot->result);
    // The slot is freed for entry index + m_window.
    slot->index = SIZE_MAX;
    slot->done = false;
    slot->header.reset();
    lock.unlock();
    // A read cut short is no result: the extraction reads it itself.
    if (r.verdict == CheckVerdict::Stopped && !m_extractionWaits)
        r.fallback = true;
    else if (m_taken && !r.fallback)
        m_taken->fetch_add(1, std::memory_order_relaxed);
    return r;
}
