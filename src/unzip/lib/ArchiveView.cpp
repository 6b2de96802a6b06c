#include "ArchiveView.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t kBlockSize = 64 * 1024;

struct Piece {
    uint64_t viewStart;
    uint64_t length;
    uint64_t fileOffset;   // for file pieces
    std::string literal;   // for patched bytes
    bool isLiteral;
};

class View {
public:
    View(int fd, std::vector<Piece> pieces, uint64_t size)
        : m_fd(fd), m_pieces(std::move(pieces)), m_size(size), m_block(kBlockSize)
    {
        zip_error_init(&m_error);
    }

    zip_int64_t handle(void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            m_position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char *>(data), len);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m_error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->size = m_size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&m_error);
            delete this;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = zip_source_seek_compute_offset(m_position, m_size, data, len, &m_error);
            if (to < 0)
                return -1;
            m_position = uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(m_position);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0;  // an empty file is no archive
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                                  ZIP_SOURCE_ACCEPT_EMPTY,
                                                  -1);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    zip_int64_t read(char *out, uint64_t want)
    {
        if (m_position >= m_size)
            return 0;
        want = std::min<uint64_t>(want, m_size - m_position);
        want = std::min<uint64_t>(want, uint64_t(INT64_MAX));
        uint64_t done = 0;
        while (done < want) {
            // The piece holding m_position (there are only a handful).
            auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), m_position,
                                       [](uint64_t pos, const Piece &p) { return pos < p.viewStart; });
            const Piece &piece = *(it - 1);
            const uint64_t inPiece = m_position - piece.viewStart;
            const uint64_t n = std::min(want - done, piece.length - inPiece);
            if (piece.isLiteral) {
                std::memcpy(out + done, piece.literal.data() + inPiece, size_t(n));
            } else if (!readFile(piece.fileOffset + inPiece, out + done, n)) {
                zip_error_set(&m_error, ZIP_ER_READ, errno ? errno : EIO);
                return done > 0 ? zip_int64_t(done) : -1;
            }
            done += n;
            m_position += n;
        }
        return zip_int64_t(done);
    }

    bool readFile(uint64_t offset, char *out, uint64_t size)
    {
        while (size > 0) {
            if (offset >= m_blockStart && offset < m_blockStart + m_blockLength) {
                const uint64_t n = std::min(size, m_blockStart + m_blockLength - offset);
                std::memcpy(out, m_block.data() + (offset - m_blockStart), size_t(n));
                out += n;
                offset += n;
                size -= n;
                continue;
            }
            if (size >= kBlockSize)
                return readDirect(offset, out, size);
            errno = 0;
            const ssize_t got = pread(m_fd, m_block.data(), kBlockSize, off_t(offset));
            if (got <= 0) {
                m_blockLength = 0;
                return false;
            }
            m_blockStart = offset;
            m_blockLength = uint64_t(got);
        }
        return true;
    }

    bool readDirect(uint64_t offset, char *out, uint64_t size)
    {
        while (size > 0) {
            errno = 0;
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

    int m_fd;
    std::vector<Piece> m_pieces;
    uint64_t m_size;
    uint64_t m_position = 0;
    std::vector<char> m_block;
    uint64_t m_blockStart = 0;
    uint64_t m_blockLength = 0;
    zip_error_t m_error;
};

zip_int64_t callback(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    return static_cast<View *>(state)->handle(data, len, cmd);
}

} // namespace

zip_source_t *createViewSource(int fd, uint64_t fileSize, const ViewPlan &plan, zip_error_t *error)
{
    if (fd < 0 || plan.start > fileSize) {
        zip_error_set(error, ZIP_ER_INVAL, 0);
        return nullptr;
    }
    std::vector<ViewPatch> patches = plan.patches;
    std::stable_sort(patches.begin(), patches.end(), [](const ViewPatch &a, const ViewPatch &b) {
        return a.offset < b.offset || (a.offset == b.offset && a.insert && !b.insert);
    });
    std::vector<Piece> pieces;
    uint64_t viewPos = 0;
    uint64_t cursor = plan.start;
    auto addFile = [&](uint64_t upTo) {
        if (upTo > cursor) {
            pieces.push_back({viewPos, upTo - cursor, cursor, {}, false});
            viewPos += upTo - cursor;
            cursor = upTo;
        }
    };
    for (const ViewPatch &patch : patches) {
        // Patches lie inside the file, behind the part left out, apart.
        if (patch.offset < cursor || patch.offset > fileSize || patch.bytes.empty()) {
            zip_error_set(error, ZIP_ER_INVAL, 0);
            return nullptr;
        }
        addFile(patch.offset);
        std::string bytes = patch.bytes;
        if (!patch.insert && bytes.size() > fileSize - patch.offset)
            bytes.resize(size_t(fileSize - patch.offset));
        if (bytes.empty())
            continue;
        const uint64_t length = bytes.size();
        pieces.push_back({viewPos, length, 0, std::move(bytes), true});
        viewPos += length;
        if (!patch.insert)
            cursor += length;
    }
    addFile(fileSize);
    if (pieces.empty())
        pieces.push_back({0, 0, 0, {}, true});  // an empty file: nothing to read
    auto *view = new View(fd, std::move(pieces), viewPos);
    zip_source_t *source = zip_source_function_create(callback, view, error);
    if (!source)
        delete view;
    return source;
}
