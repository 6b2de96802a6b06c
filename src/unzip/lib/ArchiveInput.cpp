// ArchiveReader's input: libarchive's read callbacks, and what the reader
// learns from the input (a cut, a gzip member's failed check, gzip's
// stored name and time).

#include "ArchiveInput.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

la_ssize_t ArchiveReader::Input::read(struct archive *, void *client, const void **data)
{
    Input &in = *static_cast<Input *>(client);
    if (in.kept) {
        const uint64_t left = in.kept->size() - in.offset;
        const size_t n = left < kBlock ? size_t(left) : kBlock;
        *data = in.kept->data() + in.offset;
        in.offset += n;
        in.reachedEnd = n == 0;
        return la_ssize_t(n);
    }
    if (in.gzip) {
        const ptrdiff_t n = in.gzip->read(data);
        if (n == 0)
            in.reachedEnd = true;
        if (n < 0)
            in.reachedEnd = in.gzip->state() == GzipSource::State::Truncated;
        return n;
    }
    *data = in.buffer.data();
    // The input is read with pread at the tracked offset, so the descriptor's own position is
    // never used or moved, and seek only has to change offset; a read cut by a signal (EINTR) is
    // retried.
    for (;;) {
        const ssize_t n = ::pread(in.fd, in.buffer.data(), in.buffer.size(), off_t(in.offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            in.reachedEnd = true;
        if (n > 0)
            in.offset += uint64_t(n);
        return n;
    }
}

la_int64_t ArchiveReader::Input::skip(struct archive *, void *client, la_int64_t request)
{
    Input &in = *static_cast<Input *>(client);
    // The skip is clamped to the bytes left in the file. For example, size 100, offset 90 and a
    // request of 50 skip 10, and 10 is returned.
    const uint64_t left = in.size > in.offset ? in.size - in.offset : 0;
    const uint64_t step = uint64_t(request) < left ? uint64_t(request) : left;
    in.offset += step;
    return la_int64_t(step);
}

la_int64_t ArchiveReader::Input::seek(struct archive *, void *client, la_int64_t offset, int whence)
{
    Input &in = *static_cast<Input *>(client);
    // SEEK_END counts from the file's size. A target before the start fails with ARCHIVE_FATAL;
    // one past the end is accepted.
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(in.offset) : int64_t(in.size);
    const int64_t to = base + offset;
    if (to < 0)
        return ARCHIVE_FATAL;
    in.offset = uint64_t(to);
    return to;
}

bool ArchiveReader::dataTrusted() const
{
    // Only a gzip stream whose first pass found damage can make data untrusted. Data is trusted
    // while the decoded bytes read so far stay within the prefix that pass verified.
    if (!m_gzip || m_gzipScan.state != GzipSource::State::Damaged)
        return true;
    // Where the format has read to in the decoded stream.
    return uint64_t(archive_filter_bytes(m_archive, 0)) <= m_gzipScan.trusted;
}

bool ArchiveReader::inputCut() const
{
    // A gzip stream that ended whole was not cut: what it holds may be.
    if (m_input && m_input->kept)
        return false;
    if (m_input && m_input->gzip)
        return m_input->gzip->state() == GzipSource::State::Truncated;
    return m_input && m_input->reachedEnd;
}

std::string ArchiveReader::storedName() const
{
    // A stream kept in memory has no GzipSource in the input, so its name and time come from the
    // first pass.
    if (m_gzipScan.kept)
        return m_gzipScan.storedName;
    return m_input && m_input->gzip ? m_input->gzip->storedName() : std::string();
}

int64_t ArchiveReader::storedTime() const
{
    if (m_gzipScan.kept)
        return int64_t(m_gzipScan.storedTime);
    return m_input && m_input->gzip ? int64_t(m_input->gzip->storedTime()) : 0;
}
