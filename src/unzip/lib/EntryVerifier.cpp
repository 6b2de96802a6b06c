/*
 * Checks large plain entries ahead of the extraction on worker threads. Workers claim entry
 * indexes in rising order and store each result in a ring of kAhead slots, at most kAhead past the
 * entry the extraction is on. take() collects results in entry order, or checks an entry on the
 * calling thread when no worker has claimed it. The destructor sets m_abandoned so running checks
 * end at their next block, then stops the workers and joins them.
 */
#include "EntryVerifier.h"

#include "ArchiveView.h"
#include "EntryCheck.h"
#include "EntryStream.h"
#include "ViewStream.h"
#include "ZipFormat.h"

#include <zip.h>

namespace {

constexpr uint64_t kWorthHandingOver = 64 * 1024;

} // namespace

bool EntryVerifier::plain(const ZipEntry &e)
{
    using namespace zipformat;
    // A stored entry whose two sizes disagree is not plain; it is left to the usual path.
    const bool simple = e.compMethod == kMethodDeflated || (e.compMethod == kMethodStored && e.size == e.compressed);
    return simple && e.encryption == ZIP_EM_NONE && e.localHeaderFound && !e.overlapping;
}

bool EntryVerifier::readable(const ZipEntry &e)
{
    // Handing an entry to another thread costs more than reading a small
    // one: those are read where they are extracted.
    return plain(e) && e.compressed >= kWorthHandingOver;
}

bool EntryVerifier::worthwhile(const std::vector<ZipEntry> &entries, size_t from)
{
    // A single readable entry is not enough; only a second one makes the threads worth starting.
    int found = 0;
    for (size_t i = from; i < entries.size(); ++i) {
        if (readable(entries[i]) && ++found == 2)
            return true;
    }
    return false;
}

unsigned EntryVerifier::defaultWorkers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // For example, 8 cores give 3 workers and 2 or 3 cores give 2. A result of 0, which
    // hardware_concurrency may return, gives 1.
    return cores >= 4 ? 3 : cores >= 2 ? 2 : 1;
}

EntryVerifier::EntryVerifier(int fd, uint64_t fileSize, const std::vector<ZipEntry> &entries, unsigned workers,
                             size_t from)
    : m_fd(fd), m_fileSize(fileSize), m_entries(entries), m_readable(entries.size()), m_slots(kAhead)
{
    // Entries before `from` stay 0, so workers skip them and covers() reports false for them.
    for (size_t i = from; i < entries.size(); ++i)
        m_readable[i] = readable(entries[i]) ? 1 : 0;
    for (unsigned k = 0; k < workers; ++k)
        m_threads.emplace_back([this] { work(); });
}

EntryVerifier::~EntryVerifier()
{
    // Set before taking the lock, so a check under way stops at its next block instead of running
    // to the entry's end before its join.
    m_abandoned = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

EntryVerifier::Result checkPlainEntry(const ZipEntry &e, ArchiveView &view, ViewReader &reader,
                                      std::vector<char> &buffer, const std::atomic<bool> *abandoned)
{
    // Describes the entry from its directory record alone, so the reader decodes straight from
    // dataOffset.
    zip_stat_t st;
    zip_stat_init(&st);
    st.size = e.size;
    st.comp_size = e.compressed;
    st.crc = e.crc;
    st.comp_method = uint16_t(e.compMethod);
    st.encryption_method = ZIP_EM_NONE;
    EntryVerifier::Result r;
    std::unique_ptr<EntryStream> stream = reader.open(view, e.dataOffset, e.compressed, st);
    if (!stream) {
        r.fallback = true;
        return r;
    }
    EntryCheck check(e.size, true, e.crc);
    r.ok = readThrough(*stream, check, buffer.data(), buffer.size(), nullptr, r.error, abandoned)
           == CheckVerdict::Passed;
    // Reported even on failure, so the caller knows how many bytes came out.
    r.produced = check.length();
    return r;
}

EntryVerifier::Result EntryVerifier::check(size_t index, ArchiveView &view, ViewReader &reader,
                                           std::vector<char> &buffer)
{
    return checkPlainEntry(m_entries[index], view, reader, buffer, &m_abandoned);
}

void EntryVerifier::work()
{
    ArchiveView view;
    // A worker whose view fails to set up just exits. The entries it would have claimed are then
    // checked by take() itself.
    if (!view.setUp(m_fd, m_fileSize, ViewPlan()))
        return;
    ViewReader reader;
    std::vector<char> buffer(kCheckBufferSize);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Skips entries not marked readable and those the extraction has already passed. It waits
        // while m_next is kAhead or more ahead of the consumer, so index % kAhead stays unique:
        // with consumer 10, entries up to 265 may be claimed.
        m_changed.wait(lock, [&] {
            while (m_next < m_entries.size() && (!m_readable[m_next] || m_next < m_consumer))
                ++m_next;
            return m_stop || (m_next < m_entries.size() && m_next < m_consumer + kAhead);
        });
        if (m_stop)
            return;
        const size_t index = m_next++;
        Slot &slot = m_slots[index % kAhead];
        slot.index = index;
        slot.done = false;
        // The lock is released during the check so other workers and take() can proceed.
        lock.unlock();
        Result r = check(index, view, reader, buffer);
        lock.lock();
        // A slot taken over meanwhile belongs to a later entry.
        if (slot.index == index) {
            slot.result = std::move(r);
            slot.done = true;
            m_changed.notify_all();
        }
    }
}

EntryVerifier::Result EntryVerifier::take(size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Moving the consumer forward wakes workers held back by the window and lets them skip passed
    // entries.
    m_consumer = index;
    m_changed.notify_all();
    Slot &slot = m_slots[index % kAhead];
    if (slot.index != index) {
        // No worker has it yet: it is checked here rather than waited for.
        m_next = std::max(m_next, index + 1);
        lock.unlock();
        if (m_ownBuffer.empty()) {
            m_ownBuffer.resize(kCheckBufferSize);
            if (!m_ownView.setUp(m_fd, m_fileSize, ViewPlan())) {
                Result r;
                r.fallback = true;
                return r;
            }
        }
        return check(index, m_ownView, m_ownReader, m_ownBuffer);
    }
    // The worker has claimed it; wait for its result rather than checking it twice.
    m_changed.wait(lock, [&] { return slot.done; });
    Result r = std::move(slot.result);
    // Reset so the slot no longer matches any index until a worker claims it again.
    slot = Slot();
    return r;
}
