// Extracting (or testing, or listing) an archive that is not a zip: the
// entries libarchive reads (ArchiveReader, OtherEntries) go one after
// another to the same target code as a zip's (ExtractOtherEntry.cpp), and
// every entry gets exactly one outcome, including those that lie past
// damage the archive cannot be read beyond.

#include "ExtractRun.h"

#include "ArchiveReader.h"
#include "OtherEntries.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool ExtractRun::runOtherFormat(int &rc)
{
    const ArchiveVolumes volumes = findVolumes(m_archive);
    if (volumes.isLaterPart()) {
        // Listed with its first part: nothing of its own.
        const bool firstThere = ::access(volumes.first.c_str(), R_OK) == 0;
        problem("note [" + m_archive + "]:  a later part of " + volumes.first
                + (firstThere ? ", listed with it" : ", which is missing"));
        outcome(firstThere ? UZ_OUT_LATER_VOLUME : UZ_OUT_VOLUME_MISSING, -1, 0, 0, volumes.first.c_str());
        if (!firstThere)
            m_severe = true;
        rc = resultCode();
        return true;
    }
    ArchiveReader reader(decodeMemory());
    const ArchiveReader::Opened opened = reader.open(m_fd, m_fileSize, m_archive, volumes);
    if (opened == ArchiveReader::Opened::NotArchive)
        return false;
    m_otherFormat = true;
    m_dir = ZipDirectory();
    if (m_callbacks)
        m_callbacks->cchComment = 0;
    outcome(UZ_OUT_FORMAT, -1, reader.format(), reader.filter());
    if (!reader.checksData())
        outcome(UZ_OUT_NO_CHECKSUM, -1);
    const std::string where = "warning [" + m_archive + "]:  ";
    if (!volumes.missing.empty()) {
        problem(where + "part " + volumes.missing + " is missing");
        m_damaged = true;
        outcome(UZ_OUT_VOLUME_MISSING, -1, 0, 0, volumes.missing.c_str());
    }
    switch (opened) {
    case ArchiveReader::Opened::NamesEncrypted:
        problem("skipping: " + m_archive + "  names are encrypted: unable to get password");
        outcome(UZ_OUT_NAMES_ENCRYPTED, -1);
        m_passwordSkipped = true;
        rc = resultCode();
        return true;
    case ArchiveReader::Opened::TooLarge:
        tooLarge(reader.tooLarge());
        rc = resultCode();
        return true;
    case ArchiveReader::Opened::Truncated:
    case ArchiveReader::Opened::Unreadable:
        archiveCut(reader.error(), 0, opened == ArchiveReader::Opened::Truncated, volumes);
        rc = resultCode();
        return true;
    default:
        break;
    }

    const bool listing = m_options.ListOnly != 0;
    const bool testing = !listing && m_options.TestOnly != 0;
    if (!listing && !testing) {
        const char *dir = m_options.lpszExtractDir;
        if (!m_tree.open(dir && *dir ? dir : ".")) {
            const int error = errno;
            problem("error: cannot create or open the target folder " + m_tree.root() + ": "
                    + std::strerror(error));
            outcome(UZ_OUT_TARGET_UNUSABLE, -1, error);
            rc = UZ_PARAM;
            return true;
        }
    }
    OtherEntries entries(reader, m_nest ? m_nest->leafName : m_archive);
    // An inner archive is read here, entry by entry, so that the budget is
    // charged before any of its data is decoded; a listing reads no data.
    if (!listing && !m_nest && m_fileSize >= OtherEntries::kWorthReadingAlong)
        entries.readAlong([this](const OtherHeader &h) { return readsOtherData(h); },
                          !testing && !m_options.StoreNothing, nesting() && !testing);
    size_t index = 0;
    for (; !m_stopped; ++index) {
        const OtherHeader &h = entries.next(index);
        if (h.next == ArchiveReader::Next::End)
            break;
        if (h.next != ArchiveReader::Next::Entry) {
            archiveCut(h.error, index, h.inputCut, volumes);
            // Reading on may have failed on the data before this header
            // rather than on the header itself.
            entries.stopReadingAlong();
            if (index > 0 && !m_stopped)
                entriesPastDamage(index, volumes);
            break;
        }
        otherEntry(entries, h, index);
        if (!entries.canGoOn() && !m_stopped) {
            // The entry's data ran into the failure: the entries before it
            // are all there is.
            archiveCut(entries.error(), index, entries.inputCut(), volumes);
            entries.stopReadingAlong();
            entriesPastDamage(index + 1, volumes);
            break;
        }
    }
    if (index == 0 && !m_stopped && !m_damaged && !m_severe) {
        problem("warning [" + m_archive + "]:  archive is empty");
        m_warned = true;
    }
    m_otherFormat = false;
    rc = resultCode();
    return true;
}

void ExtractRun::archiveCut(const std::string &why, size_t entriesRead, bool cut, const ArchiveVolumes &volumes)
{
    const std::string where = "error [" + m_archive + "]:  ";
    if (cut && volumes.multiPart) {
        // A part's end where more was to come: the next part is missing
        // (a gap before it was said already).
        if (volumes.missing.empty()) {
            problem(where + "the archive goes on beyond " + volumes.parts.back() + ": part "
                    + volumes.following + " is missing");
            outcome(UZ_OUT_VOLUME_MISSING, -1, 0, 0, volumes.following.c_str());
        }
        if (entriesRead == 0)
            m_severe = true;
        else
            m_damaged = true;
        return;
    }
    if (cut) {
        problem(where + "the archive is cut short (truncated?); " + std::to_string(entriesRead)
                + " entries read whole before the cut");
        outcome(UZ_OUT_TRUNCATED, -1, int64_t(entriesRead));
        m_damaged = true;
        return;
    }
    const std::string detail = entriesRead == 0 ? why : "damaged after " + std::to_string(entriesRead)
                                                            + " entries: " + why;
    problem(where + detail);
    outcome(UZ_OUT_UNREADABLE, -1, int64_t(entriesRead), 0, detail.c_str());
    if (entriesRead == 0)
        m_severe = true;
    else
        m_damaged = true;
}

// A failure in one entry's data leaves libarchive unable to go on, yet the
// headers after it may still be read (7z and cab keep them all together;
// a listing shows them). A second reader goes through the headers alone and
// each entry past the failed one gets its outcome: a loss for every entry
// whose data was to be read, what it is for the others (folders, links).
void ExtractRun::entriesPastDamage(size_t first, const ArchiveVolumes &volumes)
{
    ArchiveReader rest(decodeMemory());
    if (rest.open(m_fd, m_fileSize, m_archive, volumes) != ArchiveReader::Opened::Archive)
        return;
    rest.readHeadersOnly();
    OtherEntries entries(rest, m_nest ? m_nest->leafName : m_archive);
    for (size_t index = 0; !m_stopped; ++index) {
        const OtherHeader &h = entries.next(index);
        if (h.next != ArchiveReader::Next::Entry)
            return;  // the headers end here too: the cut was said already
        if (index >= first)
            otherEntry(entries, h, index);
    }
}

bool ExtractRun::readsOtherData(const OtherHeader &h) const
{
    if (m_options.ListOnly)
        return false;
    const OtherPath path = otherPath(h);
    return selected(path.shown) && otherKind(h, path.clean) == OtherKind::File;
}

