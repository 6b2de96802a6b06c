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

bool small(const ZipEntry &e)
{
    return ReadAhead::plain(e) && !ReadAhead::large(e);
}

} // namespace

bool ReadAhead::plain(const ZipEntry &e)
{
    using namespace zipformat;
    const bool simple = e.compMethod == kMethodDeflated || (e.compMethod == kMethodStored && e.size == e.compressed);
    return simple && e.encryption == ZIP_EM_NONE && e.localHeaderFound && !e.overlapping;
}

bool ReadAhead::large(const ZipEntry &e)
{
    return plain(e) && e.compressed >= kWorthHandingOver;
}

unsigned ReadAhead::defaultWorkers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 4 ? 3 : cores >= 2 ? 2 : 1;
}

std::unique_ptr<ReadAhead> ReadAhead::largeEntries(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries,
                                                   size_t from, bool lookAtHeads)
{
    std::vector<char> covered(entries.size());
    size_t found = 0;
    for (size_t i = from; i < entries.size(); ++i) {
        covered[i] = large(entries[i]) ? 1 : 0;
        found += size_t(covered[i]);
    }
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

ReadAhead::ReadAhead(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries, std::vector<char> covered,
                     unsigned threads, size_t window, bool lookAtHeads)
    : m_fd(fd), m_fileSize(fileSize), m_entries(entries), m_covered(std::move(covered)),
      m_window(std::max<size_t>(window, 1)), m_lookAtHeads(lookAtHeads), m_slots(m_window)
{
    for (unsigned k = 0; k < threads; ++k)
        m_threads.emplace_back([this] { work(); });
}

ReadAhead::~ReadAhead()
{
    abandon();
    for (std::thread &t : m_threads)
        t.join();
}

void ReadAhead::abandon()
{
    m_abandoned = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_workersWake.notify_all();
    m_consumerWake.notify_all();
}

void ReadAhead::stopStarting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = std::min(m_limit, m_next);
    m_end = m_limit;
}

bool ReadAhead::nextToStart(std::unique_lock<std::mutex> &lock, size_t &index)
{
    for (;;) {
        // Entries the extraction has passed are its own.
        m_next = std::max(m_next, m_consumer);
        while (m_next < m_entries.size() && m_next < m_limit && !m_covered[m_next])
            ++m_next;
        if (m_stop || m_next >= m_entries.size() || m_next >= m_limit)
            return false;
        if (m_next < m_consumer + m_window) {
            index = m_next++;
            return true;
        }
        m_workersWaitFor = m_next - m_window / 2;
        m_workersWake.wait(lock);
    }
}

void ReadAhead::work()
{
    ArchiveView view;
    if (!view.setUp(m_fd, m_fileSize, ViewPlan()))
        return;
    ViewReader reader;
    std::vector<char> buffer(kBufferSize);
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t index = 0;
    while (nextToStart(lock, index)) {
        Slot &slot = m_slots[index % m_window];
        slot.index = index;
        slot.done = false;
        lock.unlock();
        Result r = read(index, view, reader, buffer);
        lock.lock();
        // A slot taken over meanwhile belongs to a later entry.
        if (slot.index == index) {
            slot.result = std::move(r);
            slot.done = true;
            if (m_consumerWaitsFor == index)
                m_consumerWake.notify_all();
        }
    }
}

ReadAhead::Result ReadAhead::take(size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_consumer = index;
    if (m_consumer >= m_workersWaitFor) {
        m_workersWaitFor = SIZE_MAX;
        m_workersWake.notify_all();
    }
    Slot &slot = m_slots[index % m_window];
    Result r;
    if (slot.index != index) {
        // No worker has it: the extraction reads it rather than waits.
        m_next = std::max(m_next, index + 1);
        r.fallback = true;
        return r;
    }
    if (!slot.done) {
        m_consumerWaitsFor = index;
        m_consumerWake.wait(lock, [&] { return slot.done; });
        m_consumerWaitsFor = SIZE_MAX;
    }
    r = std::move(slot.result);
    slot.index = SIZE_MAX;
    slot.done = false;
    lock.unlock();
    // A read cut short is no result: the extraction reads it itself.
    if (r.verdict == CheckVerdict::Stopped)
        r.fallback = true;
    else if (m_taken && !r.fallback)
        m_taken->fetch_add(1, std::memory_order_relaxed);
    return r;
}

ReadAhead::Result ReadAhead::read(size_t index, ArchiveView &view, ViewReader &reader, std::vector<char> &buffer)
{
    const ZipEntry &e = m_entries[index];
    zip_stat_t st;
    zip_stat_init(&st);
    st.size = e.size;
    st.comp_size = e.compressed;
    st.crc = e.crc;
    st.comp_method = uint16_t(e.compMethod);
    st.encryption_method = ZIP_EM_NONE;
    Result r;
    std::unique_ptr<EntryStream> stream = reader.open(view, e.dataOffset, e.compressed, st);
    if (!stream) {
        r.fallback = true;
        return r;
    }
    EntryCheck check(e.size, true, e.crc);
    if (!m_lookAtHeads) {
        r.verdict = readThrough(*stream, check, buffer.data(), buffer.size(), nullptr, r.error, &m_abandoned);
        r.length = check.length();
        return r;
    }
    ArchiveHead head(e.size);
    auto look = [&](const char *data, size_t size) {
        head.take(data, size);
        return !(head.decided() && head.archive());
    };
    const BlockSink sink(look);
    r.verdict = readThrough(*stream, check, buffer.data(), buffer.size(), &sink, r.error, &m_abandoned);
    r.length = check.length();
    head.end();
    r.headLooked = true;
    r.archiveHead = head.archive();
    return r;
}
