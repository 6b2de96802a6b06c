#include "EntryCheck.h"

#include "ZipFormat.h"

bool EntryCheck::feed(const void *data, size_t size)
{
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
    if (m_overrun)
        return CheckVerdict::TooLong;
    if (!streamOk)
        return CheckVerdict::StreamFailed;
    if (m_declared != kNoLength && m_length != m_declared)
        return CheckVerdict::TooShort;
    if (m_hasCrc && m_crc != m_expectedCrc)
        return CheckVerdict::CrcMismatch;
    return CheckVerdict::Passed;
}
