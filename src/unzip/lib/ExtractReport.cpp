// What a run tells its caller: its messages, each entry's outcome and the
// archive's as values beside them, the archive's structure as it was
// found, and the result code.

#include "ExtractRun.h"

#include "SevenZipHeaders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

bool ExtractRun::saying() const
{
    return m_options.MessageLevel == 0 && m_callbacks && m_callbacks->print;
}

void ExtractRun::say(const std::string &text)
{
    if (saying())
        problem(text);
}

namespace {

// Callers take messages of a bounded size (the classic driver drops any of
// 32000 bytes or more): a message naming a huge path keeps its start and
// end and loses the middle, cut between UTF-8 characters.
constexpr size_t kMessageLimit = 4000;

std::string bounded(const std::string &text)
{
    if (text.size() <= kMessageLimit)
        return text;
    size_t head = kMessageLimit / 2;
    while (head > 0 && (uint8_t(text[head]) & 0xC0) == 0x80)
        --head;
    size_t tail = text.size() - kMessageLimit / 2;
    while (tail < text.size() && (uint8_t(text[tail]) & 0xC0) == 0x80)
        ++tail;
    return text.substr(0, head) + "..." + text.substr(tail);
}

} // namespace

void ExtractRun::problem(const std::string &text)
{
    if (m_options.MessageLevel <= 1 && m_callbacks && m_callbacks->print) {
        const std::string message = bounded(text);
        m_callbacks->print(message.c_str(), message.size());
    }
}

void ExtractRun::libzipProblem(const std::string &shown, int zipError)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, zipError);
    problem("error: " + shown + "  " + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    m_damaged = true;
}


void ExtractRun::outcome(int32_t kind, int64_t index, int64_t number, int64_t number2, const char *detail,
                         const Target *file)
{
    if (!m_callbacks || !m_callbacks->outcome)
        return;
    UzOutcome o{};
    o.kind = kind;
    o.index = index;
    o.rawName = "";
    o.name = "";
    if (index >= 0 && size_t(index) < m_dir.entries.size()) {
        // Both point into the directory: nothing is copied per entry.
        const std::string &stored = m_dir.storedName(size_t(index));
        o.rawName = stored.data();
        o.rawNameLength = uint32_t(stored.size());
        o.name = m_dir.entries[size_t(index)].name.c_str();
    } else if (index >= 0 && m_otherFormat) {
        o.rawName = m_otherRaw.data();
        o.rawNameLength = uint32_t(m_otherRaw.size());
        o.name = m_otherName.c_str();
    }
    o.number = number;
    o.number2 = number2;
    o.detail = detail ? detail : "";
    o.fileSize = -1;
    if (file && index >= 0 && size_t(index) < m_dir.entries.size()) {
        o.filePath = file->relative.data();
        o.filePathLength = uint32_t(file->relative.size());
        // The file got the entry's time in whole seconds; one before 1970 or
        // past 2038 may be clamped by a file system, so it is not vouched for.
        const int64_t time = int64_t(m_dir.entries[size_t(index)].mtime);
        if (time >= 0 && time <= INT32_MAX) {
            o.fileSize = int64_t(file->size);
            o.fileTime = time;
        }
    }
    if (m_nest)
        innerOutcome(o);
    m_callbacks->outcome(&o);
}

void ExtractRun::writtenOutcome(size_t index, int32_t plainKind, const Target *file)
{
    const ZipEntry &e = m_dir.entries[index];
    if (m_sizesDisagree)
        outcome(UZ_OUT_SIZES_DISAGREE, int64_t(index), int64_t(e.size), int64_t(e.compressed), "", file);
    else
        outcome(m_cleaned ? UZ_OUT_UNSAFE_CLEANED : plainKind, int64_t(index), 0, 0, "", file);
}

void ExtractRun::failedOutcome(size_t index, bool diskFull)
{
    if (m_writeErrno != 0)
        outcome(UZ_OUT_NOT_WRITTEN, int64_t(index), m_writeErrno);
    else if (diskFull)
        outcome(UZ_OUT_DISK_RESERVE, int64_t(index));
    else
        outcome(UZ_OUT_BAD_DATA, int64_t(index));
}

void ExtractRun::notKept(size_t index, const std::string &shown, const Target &t, const std::string &error,
                         bool diskFull)
{
    problem("error: " + (m_options.TestOnly ? shown : t.path) + "  " + error + " - file not kept");
    // A file the system would not take (too large for a limit, no room) is
    // not written; its data was not at fault.
    if (diskFull)
        m_diskFull = true;
    else if (m_writeErrno != 0)
        m_warned = true;
    else
        m_damaged = true;
    failedOutcome(index, diskFull);
}

void ExtractRun::warnAboutStructure()
{
    const std::string where = "warning [" + m_archive + "]:  ";
    const EndRecord &end = m_dir.end;
    if (m_dir.source == ZipDirectory::Source::LocalHeaders) {
        const std::string count = std::to_string(m_dir.entries.size());
        problem(where + (end.found ? "end record damaged: its central directory cannot be read; "
                                   : "no end record (truncated zipfile?); ")
                + count + " entries recovered from their local headers");
        m_damaged = true;
        outcome(end.found ? UZ_OUT_DIRECTORY_UNREADABLE : UZ_OUT_TRUNCATED, -1, int64_t(m_dir.entries.size()));
        return;
    }
    if (end.multiDisk) {
        problem(where + "zipfile claims to be last disk of a multi-part archive; "
                "attempting to process anyway, assuming all parts have been concatenated together in order");
        m_warned = true;
        outcome(UZ_OUT_MULTI_DISK, -1);
    }
    if (end.prepended() > 0) {
        problem(where + std::to_string(end.prepended())
                + " extra bytes at beginning or within zipfile (attempting to process anyway)");
        m_warned = true;
        outcome(UZ_OUT_PREPENDED, -1, int64_t(end.prepended()));
    }
    if (m_dir.commentTruncated) {
        problem(where + "zipfile comment truncated");
        m_warned = true;
        outcome(UZ_OUT_END_DAMAGED, -1, 0, 0, "zipfile comment truncated");
    }
    if (m_dir.directoryElsewhere) {
        problem(where + "end record damaged: the size of the central directory is wrong, read anyway");
        m_warned = true;
        outcome(UZ_OUT_END_DAMAGED, -1, 0, 0, "the size of the central directory is wrong");
    }
    const uint64_t found = m_dir.entries.size();
    // A zip64 end record may claim up to 2^64 - 1 entries: the outcome's
    // signed number keeps the claim above what was found.
    const int64_t claimed = int64_t(std::min<uint64_t>(m_dir.claimedEntries, INT64_MAX));
    if (found < m_dir.claimedEntries) {
        problem(where + "end record claims " + std::to_string(m_dir.claimedEntries) + " entries, "
                + std::to_string(found) + " found");
        m_damaged = true;
        outcome(UZ_OUT_COUNT_DISAGREES, -1, claimed, int64_t(found));
    } else if (found > m_dir.claimedEntries) {
        // Its central directory holds them all: every one is read.
        problem(where + "end record counts " + std::to_string(m_dir.claimedEntries) + " entries, "
                + std::to_string(found) + " found in its central directory, all read");
        m_warned = true;
        outcome(UZ_OUT_COUNT_DISAGREES, -1, claimed, int64_t(found));
    }
}

void ExtractRun::tooLarge(const SevenZipJudgement &why)
{
    using Verdict = SevenZipJudgement::Verdict;
    const int64_t reason = why.verdict == Verdict::NeedsMemory ? UZ_LARGE_MEMORY
                           : why.verdict == Verdict::HeaderTooLarge ? UZ_LARGE_HEADER
                                                                    : UZ_LARGE_DECLARED;
    problem("error [" + m_archive + "]:  not decoded: " + why.what);
    outcome(UZ_OUT_TOO_LARGE, -1, reason, int64_t(std::min<uint64_t>(why.amount, INT64_MAX)), why.what.c_str());
    m_severe = true;
}

int ExtractRun::resultCode() const
{
    if (m_stopped)
        return UZ_CTRLC;
    if (m_diskFull)
        return UZ_DISK;
    if (m_severe)
        return UZ_BADERR;
    if (m_damaged)
        return UZ_ERR;
    if (m_passwordSkipped && m_written == 0)
        return UZ_BADPWD;
    if (!m_includes.empty() && m_matched == 0)
        return UZ_FIND;
    if (m_warned || m_passwordSkipped)
        return UZ_WARN;
    return UZ_OK;
}
