#pragma once
// Where an entry's data is checked, whatever its format and decoder. The
// decoded bytes pass through feed() on their way to the target, and finish()
// gives the one verdict the extraction acts on. Decoders only decode: what
// the format declares (a length, a CRC-32) and what the decoder found at its
// stream's end (a gzip trailer, an xz or zstd check, a format's own
// checksum, libzip's CRC, or a stream cut short) meet here. readThrough()
// is the one loop that takes a decoder's output through the check, for
// every reader: zip entries as they are extracted or read ahead, and the
// entries of every other format.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class EntryStream;

enum class CheckVerdict {
    Passed,       // every check the format carries held
    TooLong,      // more bytes than the declared length (feed() said stop)
    TooShort,     // fewer bytes than the declared length
    CrcMismatch,  // the CRC-32 of the bytes is not the declared one
    StreamFailed, // the decoder, its trailer or the format's own check failed
    Stopped,      // not read to its end: given up, or the bytes' taker failed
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
    // A wrong CRC is told before a wrong length: data that ends early
    // rarely keeps the CRC of the whole.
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

// How a failed verdict is told in messages; a failed stream is told in
// its decoder's own words, which this does not know.
const char *verdictText(CheckVerdict verdict);

// Where checked bytes go on their way: false stops the reading (the taker
// says why itself). Holds a reference to a callable that outlives it.
class BlockSink {
public:
    template <class F>
    BlockSink(F &take) // NOLINT: made from any callable
        : m_object(&take), m_call([](void *o, const char *d, size_t n) { return (*static_cast<F *>(o))(d, n); })
    {
    }
    bool operator()(const char *data, size_t size) const { return m_call(m_object, data, size); }

private:
    void *m_object;
    bool (*m_call)(void *, const char *, size_t);
};

// Reads `stream` to its end through `check`, a buffer of `size` bytes at a
// time, each block then going to `sink` (null: only checked). The verdict
// is the check's, or the decoder's failure (a CRC error libzip found itself
// is CrcMismatch); `error` says it in words. Stopped when `abandoned` was
// set between blocks or the sink refused a block.
CheckVerdict readThrough(EntryStream &stream, EntryCheck &check, char *buffer, size_t size, const BlockSink *sink,
                         std::string &error, const std::atomic<bool> *abandoned = nullptr);
