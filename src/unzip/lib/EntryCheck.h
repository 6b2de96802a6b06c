#pragma once
// Where an entry's data is checked, whatever its format and decoder. The
// decoded bytes pass through feed() on their way to the target, and finish()
// gives the one verdict the extraction acts on. Decoders only decode: what
// the format declares (a length, a CRC-32) and what the decoder found at its
// stream's end (a gzip trailer, an xz or zstd check, a format's own
// checksum, or a stream cut short) meet here.

#include <cstddef>
#include <cstdint>

enum class CheckVerdict {
    Passed,       // every check the format carries held
    TooLong,      // more bytes than the declared length (feed() said stop)
    TooShort,     // fewer bytes than the declared length
    CrcMismatch,  // the CRC-32 of the bytes is not the declared one
    StreamFailed, // the decoder, its trailer or the format's own check failed
};

class EntryCheck {
public:
    static constexpr uint64_t kNoLength = UINT64_MAX;

    EntryCheck() = default;
    // What the format declares: a length (kNoLength when it declares none)
    // and, when hasCrc, the CRC-32 of the data.
    EntryCheck(uint64_t declaredLength, bool hasCrc, uint32_t crc)
        : m_declared(declaredLength), m_hasCrc(hasCrc), m_expectedCrc(crc)
    {
    }

    // Counts the bytes and sums their CRC-32 when one is declared. False
    // once more than the declared length has come: a lying size must not
    // make the target write on, so the caller stops reading there.
    bool feed(const void *data, size_t size);

    // streamOk: the decoder reached its stream's end and its own checks held.
    CheckVerdict finish(bool streamOk) const;

    uint64_t length() const { return m_length; }
    uint32_t crc() const { return m_crc; }
    bool hasCrc() const { return m_hasCrc; }
    uint64_t declaredLength() const { return m_declared; }

private:
    uint64_t m_declared = kNoLength;
    bool m_hasCrc = false;
    uint32_t m_expectedCrc = 0;
    uint64_t m_length = 0;
    uint32_t m_crc = 0;
    bool m_overrun = false;
};
