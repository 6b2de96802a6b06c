/*
 * One thread reads the small plain entries in entry order and leaves each result in ring slot
 * index % kRing; take() claims the result for an index, waiting while the thread has not passed
 * it. m_done and m_consumer, guarded by m_mutex, pace the two sides, and the two wait marks limit
 * notifications to moments when someone waits.
 */
#include "ReadAlong.h"

#include "ArchiveView.h"
#include "ViewStream.h"

namespace {

// Below this many small entries the thread costs more than it saves.
constexpr size_t kWorthAThread = 256;

bool small(const ZipEntry &e)
{
    return EntryVerifier::plain(e) && !EntryVerifier::readable(e);
}

} // namespace

bool ReadAlong::worthwhile(const std::vector<ZipEntry> &entries)
{
    size_t found = 0;
    for (const ZipEntry &e : entries) {
        // Counting stops at the 256th small entry.
        if (small(e) && ++found == kWorthAThread)
            return true;
    }
    return false;
}

ReadAlong::ReadAlong(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries)
    : m_fd(fd), m_fileSize(fileSize), m_entries(entries), m_covered(entries.size()), m_ring(kRing)
{
    for (size_t i = 0; i < entries.size(); ++i)
        m_covered[i] = small(entries[i]) ? 1 : 0;
    // Started only once m_covered is filled, since read() walks it.
    m_thread = std::thread([this] { read(); });
}

ReadAlong::~ReadAlong()
{
    abandon();
    m_thread.join();
}

void ReadAlong::abandon()
{
    m_abandoned = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}

void ReadAlong::read()
{
    ArchiveView view;
    ViewReader reader;
    std::vector<char> buffer(kCheckBufferSize);
    // If the view cannot be set up, nothing is read, m_finished is set, and every take falls back.
    const bool usable = view.setUp(m_fd, m_fileSize, ViewPlan());
    for (size_t i = 0; usable && i < m_entries.size(); ++i) {
        if (!m_covered[i])
            continue;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (i >= m_consumer + kRing) {
                // The ring is full: sleep until half of it is taken, not
                // for every entry taken.
                m_readerWaitsFor = i - kRing / 2;
                m_changed.wait(lock, [&] { return m_abandoned || m_consumer >= m_readerWaitsFor; });
                m_readerWaitsFor = SIZE_MAX;
            }
            if (m_abandoned)
                break;
        }
        EntryVerifier::Result r = checkPlainEntry(m_entries[i], view, reader, buffer, &m_abandoned);
        // A check cut short is no result: the extraction reads it itself.
        if (m_abandoned)
            break;
        std::lock_guard<std::mutex> lock(m_mutex);
        Slot &slot = m_ring[i % kRing];
        slot.index = i;
        slot.result = std::move(r);
        // Also marks skipped entries below i as passed.
        m_done = i + 1;
        // Wakes the extraction only when the index it waits for is now below m_done.
        if (m_done > m_consumerWaitsFor)
            m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

EntryVerifier::Result ReadAlong::take(size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The reader may go on up to kRing entries beyond this one.
    m_consumer = index;
    if (m_consumer >= m_readerWaitsFor)
        m_changed.notify_all();
    if (m_done <= index && !m_finished) {
        m_consumerWaitsFor = index;
        m_changed.wait(lock, [&] { return m_done > index || m_finished; });
        m_consumerWaitsFor = SIZE_MAX;
    }
    Slot &slot = m_ring[index % kRing];
    // The reader stopped before this entry, so the slot holds another index and the extraction
    // reads it itself.
    if (slot.index != index) {
        EntryVerifier::Result r;
        r.fallback = true;
        return r;
    }
    // Frees the slot for entry index + kRing.
    slot.index = SIZE_MAX;
    return std::move(slot.result);
}
