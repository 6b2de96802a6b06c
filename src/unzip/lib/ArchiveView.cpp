/*
 * Shows libzip a file with its front cut off and patch bytes laid over it or inserted into it.
 * setUp turns a ViewPlan into pieces in view order, each either a run of the file or literal
 * bytes, and read walks those pieces; file pieces go through readFile, which keeps one pread block
 * in memory. createSource wraps the view in a libzip source whose own read position lets several
 * sources share one view and its block. setUp must run before any read.
 */
#include "ArchiveView.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Size of the cached block, and also the remaining length from which readFile reads straight into
// the caller's buffer instead.
constexpr size_t kBlockSize = 64 * 1024;

// libzip's handle on the view: its own read position and error.
struct Source {
    // Not owned: the view must outlive the source, since every command reads the view's size or
    // bytes.
    ArchiveView *view;
    uint64_t position = 0;
    zip_error_t error;
};

zip_int64_t callback(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *source = static_cast<Source *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const uint64_t size = source->view->size();
        if (source->position >= size)
            return 0;
        // Capped because the count is returned as zip_int64_t; near the end it shrinks, e.g. 100
        // bytes asked at position 990 of a 1000-byte view give 10.
        const uint64_t n = std::min<uint64_t>({len, size - source->position, uint64_t(INT64_MAX)});
        if (!source->view->read(source->position, static_cast<char *>(data), n)) {
            // readFile and readDirect clear errno before pread, so a read that hits end of file
            // leaves it zero and EIO is reported.
            zip_error_set(&source->error, ZIP_ER_READ, errno ? errno : EIO);
            return -1;
        }
        source->position += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &source->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = source->view->size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(source->position, source->view->size(), data,
                                                              len, &source->error);
        if (to < 0)
            return -1;
        source->position = uint64_t(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(source->position);
    case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0;  // an empty file is no archive
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                              ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

bool ArchiveView::setUp(int fd, uint64_t fileSize, const ViewPlan &plan)
{
    m_fd = fd;
    m_pieces.clear();
    m_size = 0;
    // Drops the cached block, which may hold bytes of an earlier descriptor.
    m_blockLength = 0;
    if (fd < 0 || plan.start > fileSize)
        return false;
    // A stable sort by offset that puts inserts before overlays at the same offset, so an insert
    // and an overlay may share one offset.
    std::vector<ViewPatch> patches = plan.patches;
    std::stable_sort(patches.begin(), patches.end(), [](const ViewPatch &a, const ViewPatch &b) {
        return a.offset < b.offset || (a.offset == b.offset && a.insert && !b.insert);
    });
    uint64_t viewPos = 0;
    uint64_t cursor = plan.start;
    auto addFile = [&](uint64_t upTo) {
        if (upTo > cursor) {
            m_pieces.push_back({viewPos, upTo - cursor, cursor, {}, false});
            viewPos += upTo - cursor;
            cursor = upTo;
        }
    };
    for (const ViewPatch &patch : patches) {
        // Patches lie inside the file, behind the part left out, apart.
        if (patch.offset < cursor || patch.offset > fileSize || patch.bytes.empty())
            return false;
        addFile(patch.offset);
        std::string bytes = patch.bytes;
        // An overlay is cut at the file's end; one starting exactly there ends up empty and is
        // skipped.
        if (!patch.insert && bytes.size() > fileSize - patch.offset)
            bytes.resize(size_t(fileSize - patch.offset));
        if (bytes.empty())
            continue;
        const uint64_t length = bytes.size();
        m_pieces.push_back({viewPos, length, 0, std::move(bytes), true});
        viewPos += length;
        // Only an overlay hides file bytes, so only it moves the cursor. Example: start 4, file
        // size 100, a 4-byte overlay at 10 gives file 4..10 at view 0, the literal at view 6, file
        // 14..100 at view 10, and a 96-byte view.
        if (!patch.insert)
            cursor += length;
    }
    addFile(fileSize);
    m_size = viewPos;
    if (!m_block)
        m_block.reset(new char[kBlockSize]);
    return true;
}

zip_source_t *ArchiveView::createSource(zip_error_t *error)
{
    // The callback deletes the Source on ZIP_SOURCE_FREE; it is freed here only when libzip
    // refused to make the source.
    auto *source = new Source{this, 0, {}};
    zip_error_init(&source->error);
    zip_source_t *zs = zip_source_function_create(callback, source, error);
    if (!zs) {
        zip_error_fini(&source->error);
        delete source;
    }
    return zs;
}

bool ArchiveView::read(uint64_t position, char *out, uint64_t size)
{
    // Compared by subtraction so that position plus size cannot overflow.
    if (position > m_size || size > m_size - position)
        return false;
    while (size > 0) {
        // The piece holding `position` (there are only a handful).
        auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), position,
                                   [](uint64_t pos, const Piece &p) { return pos < p.viewStart; });
        // upper_bound gives the first piece starting after position, so the one before it holds
        // position; the first piece starts at 0, so `it` is never begin().
        const Piece &piece = *(it - 1);
        const uint64_t inPiece = position - piece.viewStart;
        const uint64_t n = std::min(size, piece.length - inPiece);
        if (piece.isLiteral)
            std::memcpy(out, piece.literal.data() + inPiece, size_t(n));
        else if (!readFile(piece.fileOffset + inPiece, out, n))
            return false;
        out += n;
        position += n;
        size -= n;
    }
    return true;
}

bool ArchiveView::readFile(uint64_t offset, char *out, uint64_t size)
{
    while (size > 0) {
        if (offset >= m_blockStart && offset < m_blockStart + m_blockLength) {
            const uint64_t n = std::min(size, m_blockStart + m_blockLength - offset);
            std::memcpy(out, m_block.get() + (offset - m_blockStart), size_t(n));
            out += n;
            offset += n;
            size -= n;
            continue;
        }
        // A remainder of one block or more bypasses the cache and leaves the cached block as it
        // is.
        if (size >= kBlockSize)
            return readDirect(offset, out, size);
        errno = 0;
        ssize_t got;
        do {
            // A whole block is asked for so that nearby small reads come from memory; near the
            // file's end fewer bytes arrive and the loop refills from the next offset.
            got = pread(m_fd, m_block.get(), kBlockSize, off_t(offset));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            m_blockLength = 0;
            return false;
        }
        m_blockStart = offset;
        m_blockLength = uint64_t(got);
    }
    return true;
}

bool ArchiveView::readDirect(uint64_t offset, char *out, uint64_t size)
{
    while (size > 0) {
        errno = 0;
        // At most 1 GiB per pread; a short read continues from where it stopped.
        const ssize_t got = pread(m_fd, out, size_t(std::min<uint64_t>(size, 1u << 30)), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += uint64_t(got);
        size -= uint64_t(got);
    }
    return true;
}
