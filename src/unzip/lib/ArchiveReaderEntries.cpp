// ArchiveReader's entries one after another: each header, then its data as
// libarchive decodes it, holes of sparse entries as zeros.

#include "ArchiveInput.h"
#include "RarHeaders.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>

ArchiveReader::Next ArchiveReader::next(archive_entry *&entry)
{
    int rc;
    if (!m_firstTaken) {
        m_firstTaken = true;
        rc = m_firstStatus;
        entry = m_first;
    } else if (m_fatal) {
        rc = ARCHIVE_FATAL;
    } else {
        rc = archive_read_next_header(m_archive, &entry);
    }
    if (rc == ARCHIVE_EOF)
        return Next::End;
    if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN) {
        m_position = 0;
        m_blockLeft = 0;
        // Only a sparse entry may end in a hole: any other entry that
        // gives less than its size is short, and EntryCheck says so.
        m_sparseEnd = archive_entry_sparse_count(entry) > 0 && archive_entry_size(entry) > 0
                          ? uint64_t(archive_entry_size(entry)) : 0;
        m_declaredEmpty = archive_entry_size_is_set(entry) && archive_entry_size(entry) == 0;
        // Where its headers began is a place in the file itself only for
        // one part read plainly.
        const auto read = [this](uint64_t at, void *to, size_t n) { return readAcrossParts(m_parts, m_fd, at, to, n); };
        m_hasDeclaredCrc = (m_format == UZ_FORMAT_RAR || m_format == UZ_FORMAT_RAR5) && m_parts.size() == 1
                           && m_input && !m_input->gzip && !m_input->kept && archive_entry_filetype(entry) == AE_IFREG
                           && rarFileCrc(read, uint64_t(archive_read_header_position(m_archive)),
                                         m_format == UZ_FORMAT_RAR5, m_declaredCrc);
        return Next::Entry;
    }
    // ARCHIVE_RETRY and ARCHIVE_FAILED skip a header; nothing after a
    // fatal one can be trusted.
    m_fatal = true;
    return inputCut() ? Next::Truncated : Next::Damaged;
}

void ArchiveReader::readHeadersOnly()
{
    m_headersOnly = true;
    m_ownError = "not read: it lies past damage the archive cannot be read beyond";
}

ptrdiff_t ArchiveReader::read(void *buffer, size_t size)
{
    if (m_headersOnly)
        return m_declaredEmpty && declaresLength() ? 0 : -1;
    // Blocks as libarchive gives them, holes between them (sparse tar
    // entries) as zeros. xar's reader gives each entry's first block at
    // the offset where the entry before ended (3.6.2): its offsets are not
    // followed, its blocks are simply one after another.
    while (m_blockLeft == 0) {
        const void *block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        const int rc = archive_read_data_block(m_archive, &block, &length, &offset);
        if (rc == ARCHIVE_EOF) {
            if (m_sparseEnd > m_position)
                return zeros(buffer, size, m_sparseEnd - m_position);
            return 0;
        }
        if (rc != ARCHIVE_OK) {
            // A warning is a failed check (libarchive only warns on a 7z
            // CRC mismatch).
            if (rc == ARCHIVE_FATAL)
                m_fatal = true;
            return -1;
        }
        m_block = static_cast<const char *>(block);
        m_blockLeft = length;
        m_blockOffset = m_format == UZ_FORMAT_XAR || offset < 0 ? m_position : uint64_t(offset);
        if (m_blockOffset < m_position) {
            m_fatal = true;  // blocks going back: nothing to trust
            return -1;
        }
    }
    if (m_blockOffset > m_position)
        return zeros(buffer, size, m_blockOffset - m_position);
    const size_t n = m_blockLeft < size ? m_blockLeft : size;
    std::memcpy(buffer, m_block, n);
    m_block += n;
    m_blockLeft -= n;
    m_position += n;
    m_blockOffset += n;
    return ptrdiff_t(n);
}

ptrdiff_t ArchiveReader::zeros(void *buffer, size_t size, uint64_t gap)
{
    const size_t n = gap < size ? size_t(gap) : size;
    std::memset(buffer, 0, n);
    m_position += n;
    return ptrdiff_t(n);
}
