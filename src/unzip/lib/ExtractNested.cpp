// Archives within archives: a file that passed every check and whose
// content starts like an archive is held (InnerBytes) and its entries are
// extracted by a run of their own into the folder named after the file
// with "!" ("site.war!" beside "site.war"), to the depth asked, within the
// byte budget of the archive given. The inner run reads from the held
// bytes through the same readers and checks as any archive.

#include "ArchiveOutcome.h"
#include "EntryCheck.h"
#include "ExtractRun.h"

#include "EntryStream.h"
#include "ZipFormat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 256 * 1024;

std::vector<char> &nestBuffer()
{
    static thread_local std::vector<char> buffer(kChunk);
    return buffer;
}

} // namespace

std::string ExtractRun::chainOf(const std::string &relative) const
{
    return m_nest ? m_nest->chain + "!/" + relative : relative;
}

void ExtractRun::innerOutcome(UzOutcome &o)
{
    o.inside = m_nest->chain.data();
    o.insideLength = uint32_t(m_nest->chain.size());
    if (o.filePath && o.filePathLength > 0) {
        m_outcomePath.assign(m_nest->prefix);
        m_outcomePath.append(o.filePath, o.filePathLength);
        o.filePath = m_outcomePath.data();
        o.filePathLength = uint32_t(m_outcomePath.size());
    }
}

bool ExtractRun::withinBudget(const zip_stat_t &st)
{
    if (!(st.valid & ZIP_STAT_SIZE))
        return true;  // charged as it is decoded
    if (st.size <= m_shared->budgetLeft) {
        m_shared->budgetLeft -= st.size;
        return true;
    }
    problem("skipping: " + std::string(st.name ? st.name : "") + "  (" + m_nest->chain
            + ") the byte budget for archives within archives is spent");
    m_warned = true;
    outcome(UZ_OUT_OVER_BUDGET, m_current, int64_t(st.size));
    return false;
}

void ExtractRun::archiveAhead(size_t index, const zip_stat_t &entry, const zip_stat_t &st, const Target &t,
                              const ReadAhead::Result &checked)
{
    // An archive seen by the reading was handed back (read in writeFile);
    // one it could not tell about is read again.
    if (!checked.headLooked || checked.archiveHead)
        lookInsideZipEntry(index, entry, st, t, std::string());
}

bool ExtractRun::intoInnerFolder(const std::vector<std::string> &parts) const
{
    std::string folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (i > 0)
            folder += '/';
        folder += parts[i];
        if (!parts[i].empty() && parts[i].back() == '!' && m_innerFolders.count(folder) != 0)
            return true;
    }
    return false;
}

void ExtractRun::notListedInside(const std::string &relative, int reason)
{
    if (reason != UZ_NEST_DEPTH)
        m_warned = true;
    if (!m_callbacks || !m_callbacks->outcome)
        return;
    const std::string chain = chainOf(relative);
    const UzOutcome o = archiveOutcome(UZ_OUT_NOT_LISTED_INSIDE, reason, "", &chain);
    m_callbacks->outcome(&o);
}

std::unique_ptr<EntryStream> ExtractRun::reopenEntry(size_t index, const zip_stat_t &entry, const zip_stat_t &st,
                                                     const std::string &password)
{
    int zipError = 0;
    if (isOwnMethod(entry.comp_method)) {
        zip_t *archive = libzip();
        return archive ? openOwnStream(archive, index, entry, &zipError) : nullptr;
    }
    if (entry.encryption_method != ZIP_EM_NONE) {
        zip_t *archive = libzip();
        return archive ? openLibzipStream(archive, index, password.c_str(), &zipError) : nullptr;
    }
    if (auto stream = m_reader.open(m_view, m_dir.entries[index].dataOffset, st.comp_size, st))
        return stream;
    zip_t *archive = libzip();
    if (!archive)
        return nullptr;
    return storedSizesDiffer(entry) ? openStoredStream(archive, index, entry.comp_size, &zipError)
                                    : openLibzipStream(archive, index, nullptr, &zipError);
}

void ExtractRun::lookInsideZipEntry(size_t index, const zip_stat_t &entry, const zip_stat_t &st, const Target &t,
                                    const std::string &password)
{
    // The smallest archive we read (an empty zip's end record) has 22 bytes.
    if (st.size < 18 || isSymlink(index))
        return;
    std::unique_ptr<EntryStream> stream = reopenEntry(index, entry, st, password);
    if (!stream)
        return;
    // Its bytes were checked once already; the second reading is checked
    // again, and only bytes that pass both are read as an archive.
    std::unique_ptr<ContentLook> look =
        lookAtContent(st.size, (st.valid & ZIP_STAT_CRC) && st.crc != 0 ? &st.crc : nullptr);
    EntryCheck check(st.size, !stream->checksCrc(), st.crc);
    std::vector<char> &buffer = nestBuffer();
    bool read = true;
    int64_t n = 0;
    while (read && (n = stream->read(buffer.data(), buffer.size())) > 0) {
        read = check.feed(buffer.data(), size_t(n));
        look->feed(buffer.data(), size_t(n));
        if (look->decided() && (!look->held() || !look->held()->usable()))
            break;
    }
    if (!look->decided() && n < 0)
        return;
    look->end();
    if (!look->archive())
        return;
    if (m_options.NestedDepth <= 0) {
        notListedInside(t.relative, UZ_NEST_DEPTH);
        return;
    }
    InnerBytes *bytes = look->held();
    const bool whole = read && n == 0 && check.finish(stream->finish()) == CheckVerdict::Passed
                       && bytes->size() == st.size;
    stream.reset();
    if (bytes->overBudget())
        notListedInside(t.relative, UZ_NEST_BUDGET);
    else if (!whole)
        notListedInside(t.relative, UZ_NEST_UNREADABLE);
    else
        listInside(t, *bytes);
}

std::unique_ptr<ContentLook> ExtractRun::lookAtContent(uint64_t declared, const uint32_t *crc) const
{
    ContentLook::Holding holding;
    if (m_options.NestedDepth > 0) {
        holding.shared = m_shared;
        holding.targetFolder = m_tree.root();
        holding.chargeBudget = !m_nest;
        holding.crcKnown = crc != nullptr;
        holding.crc = crc ? *crc : 0;
    }
    return std::make_unique<ContentLook>(declared, std::move(holding));
}

void ExtractRun::afterArchiveContent(const Target &t, InnerBytes *bytes)
{
    if (m_options.NestedDepth <= 0)
        notListedInside(t.relative, UZ_NEST_DEPTH);
    else if (!bytes || bytes->overBudget())
        notListedInside(t.relative, UZ_NEST_BUDGET);
    else if (!bytes->usable())
        notListedInside(t.relative, UZ_NEST_UNREADABLE);
    else
        listInside(t, *bytes);
}

void ExtractRun::listInside(const Target &t, InnerBytes &bytes)
{
    // An archive that holds itself (a quine) would go on to the depth
    // limit: its size and CRC-32 show it once met on its own branch, the
    // archive given included.
    const std::pair<uint64_t, uint32_t> me{bytes.size(), bytes.crc()};
    bool itself = isArchiveGiven(*m_shared, me.first, me.second);
    for (size_t i = 0; m_nest && !itself && i < m_nest->branch.size(); ++i)
        itself = m_nest->branch[i] == me;
    if (itself) {
        notListedInside(t.relative, UZ_NEST_ITSELF);
        return;
    }
    const std::string folder = t.relative + "!";
    const std::string target = (m_tree.root() == "/" ? "" : m_tree.root()) + "/" + folder;
    struct stat there {};
    if (::lstat(target.c_str(), &there) == 0 || errno != ENOENT) {
        // Another entry of this archive made that name: its files and the
        // inner archive's would mix.
        notListedInside(t.relative, UZ_NEST_NAME_TAKEN);
        return;
    }
    m_innerFolders.insert(folder);
    NestLevel level;
    level.chain = chainOf(t.relative);
    level.prefix = (m_nest ? m_nest->prefix : std::string()) + folder + "/";
    level.leafName = t.parts->back();
    level.level = m_nest ? m_nest->level + 1 : 1;
    if (m_nest)
        level.branch = m_nest->branch;
    level.branch.push_back(me);

    // Read through a name of its own descriptor: the inner run opens it
    // like any archive, and reads its own copy of the offset.
    const std::string source = "/proc/self/fd/" + std::to_string(bytes.fd());
    DCL options = m_options;
    options.lpszZipFN = source.c_str();
    options.lpszExtractDir = target.c_str();
    options.NestedDepth = m_options.NestedDepth - 1;
    USERFUNCTIONS callbacks{};
    if (m_callbacks) {
        callbacks = *m_callbacks;
        callbacks.password = nullptr;  // an encrypted inner archive is accounted, not asked about
        callbacks.TotalSize = callbacks.TotalSizeComp = callbacks.CompFactor = callbacks.NumMembers = 0;
        if (callbacks.outcome) {
            const std::string shownFolder = level.prefix.substr(0, level.prefix.size() - 1);
            UzOutcome o = archiveOutcome(UZ_OUT_INNER_ARCHIVE, level.level, "", &level.chain);
            o.filePath = shownFolder.data();
            o.filePathLength = uint32_t(shownFolder.size());
            callbacks.outcome(&o);
        }
    }
    ExtractRun inner(options, m_callbacks ? &callbacks : nullptr, {}, {});
    inner.m_nest = &level;
    inner.m_shared = m_shared;
    const int rc = inner.run();
    if (rc == UZ_CTRLC)
        m_stopped = true;
    else if (rc == UZ_DISK)
        m_diskFull = true;
    else if (rc != UZ_OK)
        m_warned = true;  // said in the inner archive's own outcomes
}
