// ArchiveReader: opening an archive, recognising its format and the
// compression around it, and refusing a 7z whose headers it cannot hold.

#include "ArchiveInput.h"
#include "../unzip32.h"

#include <archive.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A gzip stream that decodes to no more than this is kept from its checking
// pass and read from memory, rather than decoded twice.
constexpr size_t kKeptGzip = 32 * 1024 * 1024;
// A 7z keeps its names and sizes in one header at its end, which libarchive
// reads whole into memory: larger than this it is refused, not tried.
constexpr uint64_t kMax7zHeader = uint64_t(256) << 20;

uint64_t readLe64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

int32_t formatOf(int code)
{
    switch (code & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_7ZIP: return UZ_FORMAT_7Z;
    case ARCHIVE_FORMAT_RAR: return UZ_FORMAT_RAR;
    case ARCHIVE_FORMAT_RAR_V5: return UZ_FORMAT_RAR5;
    case ARCHIVE_FORMAT_TAR: return UZ_FORMAT_TAR;
    case ARCHIVE_FORMAT_ISO9660: return UZ_FORMAT_ISO9660;
    case ARCHIVE_FORMAT_CAB: return UZ_FORMAT_CAB;
    case ARCHIVE_FORMAT_LHA: return UZ_FORMAT_LHA;
    case ARCHIVE_FORMAT_XAR: return UZ_FORMAT_XAR;
    case ARCHIVE_FORMAT_CPIO: return UZ_FORMAT_CPIO;
    case ARCHIVE_FORMAT_AR: return UZ_FORMAT_AR;
    case ARCHIVE_FORMAT_RAW: return UZ_FORMAT_RAW;
    default: return 0;
    }
}

int32_t filterOf(int code)
{
    switch (code) {
    case ARCHIVE_FILTER_GZIP: return UZ_FILTER_GZIP;
    case ARCHIVE_FILTER_BZIP2: return UZ_FILTER_BZIP2;
    case ARCHIVE_FILTER_XZ: return UZ_FILTER_XZ;
    case ARCHIVE_FILTER_ZSTD: return UZ_FILTER_ZSTD;
    case ARCHIVE_FILTER_LZ4: return UZ_FILTER_LZ4;
    case ARCHIVE_FILTER_LZIP: return UZ_FILTER_LZIP;
    case ARCHIVE_FILTER_LZMA: return UZ_FILTER_LZMA;
    case ARCHIVE_FILTER_COMPRESS: return UZ_FILTER_COMPRESS;
    default: return UZ_FILTER_NONE;
    }
}

int32_t filterFromMagic(const unsigned char *p, size_t size)
{
    auto at = [&](const char *magic, size_t n) { return size >= n && std::memcmp(p, magic, n) == 0; };
    if (at("\xFD" "7zXZ", 5))
        return UZ_FILTER_XZ;
    if (at("BZh", 3))
        return UZ_FILTER_BZIP2;
    if (at("\x28\xB5\x2F\xFD", 4))
        return UZ_FILTER_ZSTD;
    if (at("\x04\x22\x4D\x18", 4))
        return UZ_FILTER_LZ4;
    if (at("LZIP", 4))
        return UZ_FILTER_LZIP;
    if (at("\x1F\x9D", 2))
        return UZ_FILTER_COMPRESS;
    return UZ_FILTER_NONE;
}

} // namespace

ArchiveReader::ArchiveReader(uint64_t memoryLimit) : m_memoryLimit(memoryLimit) {}

ArchiveReader::~ArchiveReader()
{
    close();
}

void ArchiveReader::close()
{
    if (m_archive)
        archive_read_free(m_archive);
    m_archive = nullptr;
    m_input.reset();
    m_first = nullptr;
}

bool ArchiveReader::start()
{
    close();
    m_archive = archive_read_new();
    if (!m_archive)
        return false;
    // Never a format that bids on plain text (mtree), nor zip: zips are
    // our own reader's. raw bids least of all, on anything: it is taken
    // only around a compression (see open()).
    archive_read_support_format_7zip(m_archive);
    archive_read_support_format_rar(m_archive);
    archive_read_support_format_rar5(m_archive);
    archive_read_support_format_tar(m_archive);
    archive_read_support_format_iso9660(m_archive);
    archive_read_support_format_cab(m_archive);
    archive_read_support_format_lha(m_archive);
    archive_read_support_format_xar(m_archive);
    archive_read_support_format_cpio(m_archive);
    archive_read_support_format_ar(m_archive);
    archive_read_support_format_raw(m_archive);
    // Compressions libarchive decodes itself, each checking its stream
    // (gzip is ours). No filter that runs an outside program.
    if (!m_gzip) {
        archive_read_support_filter_bzip2(m_archive);
        archive_read_support_filter_xz(m_archive);
        archive_read_support_filter_lzma(m_archive);
        archive_read_support_filter_lzip(m_archive);
        archive_read_support_filter_zstd(m_archive);
        archive_read_support_filter_lz4(m_archive);
        archive_read_support_filter_compress(m_archive);
    }
    int rc;
    if (m_parts.size() > 1) {
        std::vector<const char *> names;
        for (const std::string &p : m_parts)
            names.push_back(p.c_str());
        names.push_back(nullptr);
        rc = archive_read_open_filenames(m_archive, names.data(), Input::kBlock);
    } else {
        m_input = std::make_unique<Input>();
        m_input->fd = m_fd;
        m_input->size = m_fileSize;
        if (m_gzipScan.kept) {
            m_input->kept = &m_gzipScan.decoded;
        } else if (m_gzip) {
            // A decoded stream can only be read on: libarchive skips by reading.
            lseek(m_fd, 0, SEEK_SET);
            m_input->gzip = std::make_unique<GzipSource>(m_fd);
        } else {
            archive_read_set_seek_callback(m_archive, &Input::seek);
            archive_read_set_skip_callback(m_archive, &Input::skip);
        }
        archive_read_set_read_callback(m_archive, &Input::read);
        archive_read_set_callback_data(m_archive, m_input.get());
        rc = archive_read_open1(m_archive);
    }
    if (rc != ARCHIVE_OK)
        return false;
    m_firstStatus = archive_read_next_header(m_archive, &m_first);
    m_firstTaken = false;
    return true;
}

ArchiveReader::Opened ArchiveReader::open(int fd, uint64_t fileSize, const std::string &path,
                                          const ArchiveVolumes &volumes)
{
    (void)path;
    m_fd = fd;
    m_fileSize = fileSize;
    m_parts = volumes.parts;
    unsigned char head[32] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    m_gzip = got > 0 && GzipSource::starts(head, size_t(got));
    m_gzipScan = GzipSource::Scan();
    if (m_gzip) {
        // A gzip member's check comes at its end, after the entries it
        // holds: the stream is checked whole first, so that no entry of a
        // failing member becomes a row.
        lseek(fd, 0, SEEK_SET);
        m_gzipScan = GzipSource::scan(fd, kKeptGzip);
    }
    Opened why = Opened::Archive;
    if (got > 0 && !sevenZipHeaderFits(head, size_t(got), why)) {
        m_format = UZ_FORMAT_7Z;
        return why;
    }

    if (!start()) {
        // libarchive bids on what it decoded first: a compressed stream
        // damaged early leaves nothing to bid on. Still a compressed file.
        m_filter = m_gzip ? UZ_FILTER_GZIP : filterFromMagic(head, size_t(got > 0 ? got : 0));
        if (m_filter == UZ_FILTER_NONE)
            return Opened::NotArchive;
        m_format = UZ_FORMAT_RAW;
        return m_gzip && m_gzipScan.state == GzipSource::State::Truncated ? Opened::Truncated : Opened::Unreadable;
    }
    m_format = formatOf(archive_format(m_archive));
    m_filter = m_gzip ? UZ_FILTER_GZIP : filterOf(archive_filter_code(m_archive, 0));
    // No archive format: a single compressed file when a compression was
    // recognised, else no archive at all (plain text stays that).
    if (m_format == 0 || (m_format == UZ_FORMAT_RAW && m_filter == UZ_FILTER_NONE))
        return Opened::NotArchive;
    if (m_firstStatus == ARCHIVE_FATAL) {
        m_fatal = true;
        if (archive_read_has_encrypted_entries(m_archive) > 0)
            return Opened::NamesEncrypted;
        return inputCut() ? Opened::Truncated : Opened::Unreadable;
    }
    return Opened::Archive;
}

bool ArchiveReader::sevenZipHeaderFits(const unsigned char *head, size_t size, Opened &why)
{
    static const unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (size < 32 || std::memcmp(head, kSignature, sizeof kSignature) != 0)
        return true;
    uint64_t available = 0;
    for (const std::string &part : m_parts) {
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0)
            available += uint64_t(st.st_size);
    }
    const uint64_t offset = readLe64(head + 12);
    const uint64_t length = readLe64(head + 20);
    if (length > kMax7zHeader) {
        m_tooLarge.verdict = SevenZipJudgement::Verdict::HeaderTooLarge;
        m_tooLarge.amount = length;
        m_tooLarge.what = "its header of " + memoryText(length) + " is too large to read";
        m_ownError = m_tooLarge.what;
        why = Opened::TooLarge;
        return false;
    }
    if (offset > available || length > available - offset || 32 > available - offset - length) {
        m_ownError = "it is cut short: its header lies beyond its end";
        why = Opened::Truncated;
        return false;
    }
    // What its folders need, before libarchive allocates it.
    const auto read = [this](uint64_t at, void *to, size_t n) { return readAcrossParts(m_parts, m_fd, at, to, n); };
    m_tooLarge = judgeSevenZip(read, available, m_memoryLimit, kMax7zHeader);
    if (m_tooLarge.verdict == SevenZipJudgement::Verdict::Readable)
        return true;
    m_ownError = m_tooLarge.what;
    why = Opened::TooLarge;
    return false;
}

bool ArchiveReader::checksData() const
{
    switch (m_filter) {
    case UZ_FILTER_GZIP: case UZ_FILTER_BZIP2: case UZ_FILTER_XZ: case UZ_FILTER_ZSTD:
    case UZ_FILTER_LZ4: case UZ_FILTER_LZIP:
        return true;  // the compressed stream's own check covers every byte
    default:
        break;
    }
    switch (m_format) {
    case UZ_FORMAT_TAR: case UZ_FORMAT_ISO9660: case UZ_FORMAT_CPIO: case UZ_FORMAT_AR: case UZ_FORMAT_RAW:
        return false;
    default:
        return true;
    }
}

std::string ArchiveReader::error() const
{
    if (!m_ownError.empty())
        return m_ownError;
    if (m_input && m_input->gzip && m_input->gzip->state() != GzipSource::State::Reading
        && m_input->gzip->state() != GzipSource::State::Ended)
        return m_input->gzip->error();
    const char *text = m_archive ? archive_error_string(m_archive) : nullptr;
    return text ? text : "";
}
