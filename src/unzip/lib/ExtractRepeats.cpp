// Entries of an inner zip whose data repeats an earlier entry's byte for
// byte. A bomb is made of such copies (16 of each archive at every level):
// reading each of them decodes the same bytes again and again until the
// budget is spent. Decoding the same bytes by the same method gives the
// same file, so the copy is checked by comparing its raw data with the
// earlier entry's, which passed; its budget is charged as before.

#include "ExtractRun.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

size_t ExtractRun::DataKeyHash::operator()(const DataKey &k) const
{
    size_t h = std::hash<uint64_t>()(k.size);
    h = h * 31 + std::hash<uint64_t>()(k.compSize);
    h = h * 31 + std::hash<uint32_t>()(k.crc);
    return h * 31 + std::hash<int32_t>()(k.method);
}

bool ExtractRun::repeatable(size_t index, const zip_stat_t &entry, const zip_stat_t &st) const
{
    // Encrypted data differs with every copy's salt; sizes a stored entry's
    // data disagrees with are read by the data's own length; a symbolic
    // link is a file holding its target.
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    return (st.valid & needed) == needed && entry.encryption_method == ZIP_EM_NONE && entry.size == st.size
           && entry.comp_size == st.comp_size && !isSymlink(index);
}

bool ExtractRun::sameData(uint64_t offsetA, uint64_t offsetB, uint64_t size)
{
    constexpr uint64_t kPiece = 64 * 1024;
    std::vector<char> a(size_t(std::min(size, kPiece))), b(a.size());
    for (uint64_t done = 0; done < size;) {
        const uint64_t n = std::min(size - done, kPiece);
        if (!m_view.read(offsetA + done, a.data(), n) || !m_view.read(offsetB + done, b.data(), n)
            || std::memcmp(a.data(), b.data(), size_t(n)) != 0)
            return false;
        done += n;
    }
    return true;
}

bool ExtractRun::writeRepeat(size_t index, const zip_stat_t &entry, const zip_stat_t &st, Target &t,
                             const std::string &shown)
{
    if (m_passedData.empty() || !repeatable(index, entry, st))
        return false;
    const auto found = m_passedData.find(dataKeyOf(st));
    if (found == m_passedData.end())
        return false;
    const PassedData earlier = found->second;
    if (!sameData(earlier.dataOffset, m_dir.entries[index].dataOffset, st.comp_size))
        return false;

    // As an entry checked ahead of the extraction is written.
    if (t.outFd < 0 && !recreateTarget(t))
        return true;
    std::string error;
    bool ok = true;
    t.size = st.size;
    if (ftruncate(t.outFd, off_t(st.size)) != 0) {
        ok = false;
        m_writeErrno = errno;
        error = std::strerror(errno);
    }
    if (!finishFile(index, st, t, shown, ok, error, false) || !earlier.archive)
        return true;
    // An archive: listed from the earlier one's bytes when they are held,
    // said to lie too deep without them, else read once more to be listed.
    InnerBytes *held = m_lastHeld && m_lastHeldOffset == earlier.dataOffset ? m_lastHeld.get() : nullptr;
    if (held || m_options.NestedDepth <= 0)
        afterArchiveContent(t, held);
    else
        lookInsideZipEntry(index, entry, st, t, std::string());
    return true;
}

void ExtractRun::rememberPassed(size_t index, const zip_stat_t &entry, const zip_stat_t &st, ContentLook *look)
{
    if (!repeatable(index, entry, st))
        return;
    const bool archive = look && look->archive();
    const uint64_t offset = m_dir.entries[index].dataOffset;
    const bool first = m_passedData.emplace(dataKeyOf(st), PassedData{offset, archive}).second;
    if (first && archive && look->held() && look->held()->usable()) {
        m_lastHeld = look->takeHeld();
        m_lastHeldOffset = offset;
    }
}
