/*
 * Serves one zip entry's data out of an ArchiveView as an EntryStream, either copied as stored or
 * inflated. ViewReader::open checks that the entry can be served this way and returns nullptr when
 * it cannot. Every stream reads through the reader's single Inflater and input buffer, and open
 * resets that Inflater. Once a read fails, the stream stays failed.
 */
#include "ViewStream.h"

#include "ArchiveView.h"
#include "Inflater.h"

#include <algorithm>

namespace {

constexpr size_t kInputChunk = 64 * 1024;

} // namespace

class ViewStream : public EntryStream {
public:
    ViewStream(ArchiveView &view, ViewReader &reader, uint64_t dataStart, uint64_t compressed, bool deflated)
        : m_view(view), m_reader(reader), m_next(dataStart), m_left(compressed), m_deflated(deflated)
    {
    }

    int64_t read(char *buffer, size_t size) override
    {
        // After a failure, each later read returns -1 without touching the view.
        if (m_failed)
            return -1;
        return m_deflated ? inflateSome(buffer, size) : copySome(buffer, size);
    }

    bool finish() override { return !m_failed; }

private:
    int64_t copySome(char *buffer, size_t size)
    {
        // Once every compressed byte is copied, n is 0 and the read reports the end.
        const uint64_t n = std::min<uint64_t>(size, m_left);
        if (n > 0 && !m_view.read(m_next, buffer, n))
            return fail(ZIP_ER_READ, "Read error");
        m_next += n;
        m_left -= n;
        return int64_t(n);
    }

    // Fills as much of the buffer as the stream gives, reading compressed
    // bytes a chunk at a time. A call that moves nothing with no input left
    // is a stream cut short.
    int64_t inflateSome(char *buffer, size_t size)
    {
        Inflater &inflater = *m_reader.m_inflater;
        size_t produced = 0;
        while (!m_ended && produced < size) {
            // The input buffer is refilled only after the inflater has used all of it, since the
            // same buffer is reused.
            if (inflater.inputLeft() == 0 && m_left > 0) {
                const uint64_t n = std::min<uint64_t>(kInputChunk, m_left);
                if (!m_view.read(m_next, m_reader.m_input.get(), n))
                    return fail(ZIP_ER_READ, "Read error");
                m_next += n;
                m_left -= n;
                inflater.setInput(m_reader.m_input.get(), size_t(n));
            }
            const size_t inputBefore = inflater.inputLeft();
            const size_t producedBefore = produced;
            const Inflater::Status status = inflater.inflate(buffer + produced, size - produced, produced);
            if (status == Inflater::Status::Error)
                return fail(ZIP_ER_COMPRESSED_DATA, "Compressed data invalid");
            // Compressed bytes left after the end are never read, and later reads return 0.
            if (status == Inflater::Status::End)
                m_ended = true;
            else if (produced == producedBefore && inflater.inputLeft() == inputBefore)
                return fail(ZIP_ER_COMPRESSED_DATA, "Compressed data invalid");  // ends too early
        }
        return int64_t(produced);
    }

    int64_t fail(int code, const char *text)
    {
        m_failed = true;
        m_zipError = code;
        m_error = text;
        return -1;
    }

    ArchiveView &m_view;
    ViewReader &m_reader;
    uint64_t m_next;     // view position of the next compressed byte
    uint64_t m_left;     // compressed bytes not yet read
    bool m_deflated;
    bool m_ended = false;
    bool m_failed = false;
};

ViewReader::ViewReader() = default;

ViewReader::~ViewReader() = default;

std::unique_ptr<EntryStream> ViewReader::open(ArchiveView &view, uint64_t dataStart, uint64_t compressed,
                                              const zip_stat_t &st)
{
    if (st.encryption_method != ZIP_EM_NONE)
        return nullptr;
    const bool deflated = st.comp_method == ZIP_CM_DEFLATE;
    // Stored data is copied byte for byte, so its sizes must match.
    if (!deflated && !(st.comp_method == ZIP_CM_STORE && st.size == compressed))
        return nullptr;
    // Written as a subtraction so that dataStart + compressed cannot overflow.
    if (dataStart > view.size() || compressed > view.size() - dataStart)
        return nullptr;
    if (deflated) {
        if (!m_inflater)
            m_inflater = std::make_unique<Inflater>();
        // Reset for each entry so no state carries over from the last stream.
        if (!m_inflater->reset())
            return nullptr;
        if (!m_input)
            m_input.reset(new char[kInputChunk]);
    }
    return std::make_unique<ViewStream>(view, *this, dataStart, compressed, deflated);
}
