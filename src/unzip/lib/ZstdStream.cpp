// Zstandard entries (93) through libzstd.

#include "OwnStream.h"

#include <zstd.h>

namespace {

class ZstdStream : public OwnStream {
public:
    explicit ZstdStream(zip_file_t *raw) : OwnStream(raw), m_zstd(ZSTD_createDStream())
    {
    }
    ~ZstdStream() override { ZSTD_freeDStream(m_zstd); }

protected:
    bool decode(const char *in, size_t inLen, size_t &used, char *out, size_t outLen,
                size_t &produced, bool &streamEnd) override
    {
        used = 0;
        produced = 0;
        if (!m_zstd) {
            fail("cannot start the Zstandard decoder");
            return false;
        }
        // An empty call after the input has ended, with the last frame already whole, reports the
        // end without asking libzstd again.
        if (inLen == 0 && m_inputEnded && m_frameComplete) {
            streamEnd = true;
            return true;
        }
        ZSTD_inBuffer input{in, inLen, 0};
        ZSTD_outBuffer output{out, outLen, 0};
        const size_t rc = ZSTD_decompressStream(m_zstd, &output, &input);
        used = input.pos;
        produced = output.pos;
        if (ZSTD_isError(rc)) {
            fail("bad Zstandard data");
            return false;
        }
        // Only a call that moved bytes updates this, so a call that did nothing keeps the answer
        // of the last real progress for the end check below.
        if (used > 0 || produced > 0)
            m_frameComplete = rc == 0;  // 0: a frame ended and is fully flushed
        // Input is over and libzstd could neither take nor give a byte: this is the end, and it is
        // only a clean end when the last frame was complete.
        if (m_inputEnded && used == 0 && produced == 0) {
            if (!m_frameComplete) {
                fail("Zstandard data ends too early");
                return false;
            }
            streamEnd = true;
        }
        return true;
    }

private:
    ZSTD_DStream *m_zstd;
    // Starts false, so data that ends before any frame completes counts as too short.
    bool m_frameComplete = false;
};

} // namespace

std::unique_ptr<EntryStream> makeZstdStream(zip_file_t *raw)
{
    return std::make_unique<ZstdStream>(raw);
}
