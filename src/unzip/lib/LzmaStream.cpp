// Zip's LZMA (14) and XZ (95) entries through liblzma.

#include "OwnStream.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

namespace {

class LzmaStream : public OwnStream {
public:
    // Zip's LZMA (14) carries a 4-byte header and the 5 property bytes before
    // the raw stream; XZ (95) is a complete .xz stream.
    LzmaStream(zip_file_t *raw, uint64_t size, bool xz) : OwnStream(raw), m_xz(xz), m_size(size)
    {
    }
    ~LzmaStream() override { lzma_end(&m_lzma); }

protected:
    bool decode(const char *in, size_t inLen, size_t &used, char *out, size_t outLen,
                size_t &produced, bool &streamEnd) override
    {
        used = 0;
        produced = 0;
        if (!m_started && !start(in, inLen, used))
            return false;
        if (!m_started)
            return true;  // header still incomplete: wait for more input
        m_lzma.next_in = reinterpret_cast<const uint8_t *>(in + used);
        m_lzma.avail_in = inLen - used;
        m_lzma.next_out = reinterpret_cast<uint8_t *>(out);
        m_lzma.avail_out = outLen;
        const lzma_ret rc = lzma_code(&m_lzma, m_inputEnded ? LZMA_FINISH : LZMA_RUN);
        used = inLen - m_lzma.avail_in;
        produced = outLen - m_lzma.avail_out;
        if (rc == LZMA_STREAM_END) {
            streamEnd = true;
            return true;
        }
        if (rc != LZMA_OK) {
            fail(m_xz ? "bad XZ data" : "bad LZMA data");
            return false;
        }
        return true;
    }

private:
    bool start(const char *in, size_t inLen, size_t &used)
    {
        if (m_xz) {
            m_started = true;
            if (lzma_stream_decoder(&m_lzma, 256u << 20, 0) != LZMA_OK) {
                fail("cannot start the XZ decoder");
                return false;
            }
            return true;
        }
        // Gather the 9 header bytes (they may straddle two reads).
        while (m_header.size() < 9 && used < inLen)
            m_header.push_back(in[used++]);
        if (m_header.size() < 9) {
            if (m_inputEnded) {
                fail("LZMA header missing");
                return false;
            }
            return true;
        }
        const unsigned propsSize = uint8_t(m_header[2]) | (uint8_t(m_header[3]) << 8);
        if (propsSize != 5) {
            fail("unexpected LZMA properties");
            return false;
        }
        // An .lzma "alone" header: the 5 property bytes and the known size.
        // The decoder stops at that size and accepts an end marker there too.
        uint8_t alone[13];
        std::memcpy(alone, m_header.data() + 4, 5);
        for (int i = 0; i < 8; ++i)
            alone[5 + i] = uint8_t(m_size >> (8 * i));
        // liblzma allocates the whole dictionary the properties name, yet
        // no match reaches further back than the entry's own bytes: a
        // dictionary of the entry's size decodes it, within the limit below
        // whatever its maker chose.
        uint64_t dictionary = uint64_t(alone[1]) | uint64_t(alone[2]) << 8 | uint64_t(alone[3]) << 16
                              | uint64_t(alone[4]) << 24;
        dictionary = std::max<uint64_t>(std::min(dictionary, m_size), LZMA_DICT_SIZE_MIN);
        for (int i = 0; i < 4; ++i)
            alone[1 + i] = uint8_t(dictionary >> (8 * i));
        if (lzma_alone_decoder(&m_lzma, 256u << 20) != LZMA_OK) {
            fail("cannot start the LZMA decoder");
            return false;
        }
        m_lzma.next_in = alone;
        m_lzma.avail_in = sizeof alone;
        // liblzma does nothing without output room; the header yields no
        // bytes and there is no input behind it, so one spare byte stays unused.
        uint8_t spare[1];
        m_lzma.next_out = spare;
        m_lzma.avail_out = 1;
        if (lzma_code(&m_lzma, LZMA_RUN) != LZMA_OK || m_lzma.avail_in != 0 || m_lzma.avail_out != 1) {
            fail("bad LZMA properties");
            return false;
        }
        m_started = true;
        return true;
    }

    bool m_xz;
    uint64_t m_size;
    bool m_started = false;
    std::string m_header;
    lzma_stream m_lzma = LZMA_STREAM_INIT;
};

} // namespace

std::unique_ptr<EntryStream> makeLzmaStream(zip_file_t *raw, uint64_t size, bool xz)
{
    return std::make_unique<LzmaStream>(raw, size, xz);
}
