/*
 * Checks an entry's decoded bytes against what its format declares and turns the outcome into one
 * verdict with its message. feed() counts and CRC-sums each block, and finish() ranks what went
 * wrong. readThrough() drives a decoder block by block through feed(), on to an optional sink, and
 * then through the decoder's own finish() and the check's finish().
 */
#include "EntryCheck.h"

#include "EntryStream.h"
#include "ZipFormat.h"

bool EntryCheck::feed(const void *data, size_t size)
{
    // Subtracting instead of adding cannot overflow, since m_length never passes m_declared. For
    // example, declared 10 with 8 counted and a 3-byte block gives 3 > 2, so it overruns and the
    // block is not counted.
    if (m_declared != kNoLength && size > m_declared - m_length) {
        m_overrun = true;
        return false;
    }
    m_length += size;
    if (m_hasCrc)
        m_crc = zipCrc32(m_crc, data, size);
    return true;
}

CheckVerdict EntryCheck::finish(bool streamOk) const
{
    // Ranked in this order: an overrun first, then a failed stream, then a wrong CRC, then a short
    // length.
    if (m_overrun)
        return CheckVerdict::TooLong;
    if (!streamOk)
        return CheckVerdict::StreamFailed;
    if (m_hasCrc && m_crc != m_expectedCrc)
        return CheckVerdict::CrcMismatch;
    if (m_declared != kNoLength && m_length != m_declared)
        return CheckVerdict::TooShort;
    return CheckVerdict::Passed;
}

const char *verdictText(CheckVerdict verdict)
{
    switch (verdict) {
    case CheckVerdict::Passed: return "";
    case CheckVerdict::TooLong: return "more data than the declared size";
    case CheckVerdict::TooShort: return "length differs from the declared size";
    case CheckVerdict::CrcMismatch: return "CRC error";
    case CheckVerdict::StreamFailed: return "the data cannot be read";
    case CheckVerdict::Stopped: return "not read to its end";
    }
    return "";
}

namespace {

// A CRC error libzip found at close becomes CrcMismatch with libzip's own words kept. Any other
// failure is StreamFailed, in the decoder's words or, when it gave none, the generic text.
CheckVerdict decoderFailed(const EntryStream &stream, std::string &error)
{
    error = stream.error();
    if (stream.crcFailed())
        return CheckVerdict::CrcMismatch;
    if (error.empty())
        error = verdictText(CheckVerdict::StreamFailed);
    return CheckVerdict::StreamFailed;
}

} // namespace

CheckVerdict readThrough(EntryStream &stream, EntryCheck &check, char *buffer, size_t size, const BlockSink *sink,
                         std::string &error, const std::atomic<bool> *abandoned)
{
    for (;;) {
        // Checked only between blocks, so a stop waits for the current read to finish.
        if (abandoned && abandoned->load(std::memory_order_relaxed)) {
            error = verdictText(CheckVerdict::Stopped);
            return CheckVerdict::Stopped;
        }
        const int64_t n = stream.read(buffer, size);
        if (n < 0)
            return decoderFailed(stream, error);
        if (n == 0)
            break;
        // An overrun is caught before the sink sees the block, so the excess bytes never reach the
        // target.
        if (!check.feed(buffer, size_t(n))) {
            error = verdictText(CheckVerdict::TooLong);
            return CheckVerdict::TooLong;
        }
        // The error text is left untouched here, because the sink reports its own reason.
        if (sink && !(*sink)(buffer, size_t(n)))
            return CheckVerdict::Stopped;
    }
    if (!stream.finish())
        return decoderFailed(stream, error);
    // The stream has already ended cleanly, so only the length and CRC remain to judge.
    const CheckVerdict verdict = check.finish(true);
    if (verdict != CheckVerdict::Passed)
        error = verdictText(verdict);
    return verdict;
}
