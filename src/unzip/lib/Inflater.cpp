#include "Inflater.h"
#include "ZipFormat.h"

#include <zlib.h>

#ifdef UNZIP32_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <climits>

#ifdef UNZIP32_HAVE_ISAL

// ISA-L's state is large (its output history lives inside it): made once.
struct Inflater::Engine {
    inflate_state state;
};

Inflater::Inflater() : m_engine(new Engine()) { reset(); }

Inflater::~Inflater() = default;

bool Inflater::reset()
{
    isal_inflate_init(&m_engine->state);
    m_engine->state.crc_flag = ISAL_DEFLATE;  // raw deflate, we check the CRC ourselves
    m_engine->state.hist_bits = 0;            // the full 32 KiB window
    m_engine->state.next_in = nullptr;
    m_engine->state.avail_in = 0;
    return true;
}

void Inflater::setInput(const char *data, size_t size)
{
    m_engine->state.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(data));
    m_engine->state.avail_in = uint32_t(std::min<size_t>(size, UINT32_MAX));
}

size_t Inflater::inputLeft() const { return m_engine->state.avail_in; }

Inflater::Status Inflater::inflate(char *out, size_t size, size_t &produced)
{
    inflate_state &s = m_engine->state;
    if (s.block_state == ISAL_BLOCK_FINISH)
        return Status::End;
    const uint32_t room = uint32_t(std::min<size_t>(size, UINT32_MAX));
    s.next_out = reinterpret_cast<uint8_t *>(out);
    s.avail_out = room;
    const int rc = isal_inflate(&s);
    produced += room - s.avail_out;
    // Anything but "fine so far" is a damaged stream: invalid block, symbol
    // or distance, or a preset dictionary that zip entries never have.
    if (rc != ISAL_DECOMP_OK && rc != ISAL_END_INPUT && rc != ISAL_OUT_OVERFLOW)
        return Status::Error;
    return s.block_state == ISAL_BLOCK_FINISH ? Status::End : Status::Ok;
}

const char *Inflater::engine() { return "isa-l"; }

uint32_t zipCrc32(uint32_t crc, const void *data, size_t size)
{
    // ISA-L's routine takes 64-bit lengths and uses carry-less multiply.
    return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char *>(data), size);
}

#else

struct Inflater::Engine {
    z_stream z{};
    bool ready = false;
    bool ended = false;
};

Inflater::Inflater() : m_engine(new Engine) {}

Inflater::~Inflater()
{
    if (m_engine->ready)
        inflateEnd(&m_engine->z);
}

bool Inflater::reset()
{
    Engine &e = *m_engine;
    if (e.ready) {
        if (inflateReset(&e.z) != Z_OK)
            return false;
    } else {
        if (inflateInit2(&e.z, -MAX_WBITS) != Z_OK)
            return false;
        e.ready = true;
    }
    e.ended = false;
    e.z.next_in = nullptr;
    e.z.avail_in = 0;
    return true;
}

void Inflater::setInput(const char *data, size_t size)
{
    m_engine->z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_engine->z.avail_in = uInt(std::min<size_t>(size, UINT_MAX));
}

size_t Inflater::inputLeft() const { return m_engine->z.avail_in; }

Inflater::Status Inflater::inflate(char *out, size_t size, size_t &produced)
{
    Engine &e = *m_engine;
    if (e.ended)
        return Status::End;
    const uInt room = uInt(std::min<size_t>(size, UINT_MAX));
    e.z.next_out = reinterpret_cast<Bytef *>(out);
    e.z.avail_out = room;
    const int rc = ::inflate(&e.z, Z_NO_FLUSH);
    produced += room - e.z.avail_out;
    if (rc == Z_STREAM_END) {
        e.ended = true;
        return Status::End;
    }
    // Z_BUF_ERROR only says no progress was possible: the caller decides
    // whether more input is coming.
    return rc == Z_OK || rc == Z_BUF_ERROR ? Status::Ok : Status::Error;
}

const char *Inflater::engine() { return "zlib"; }

uint32_t zipCrc32(uint32_t crc, const void *data, size_t size)
{
    return uint32_t(crc32_z(crc, reinterpret_cast<const Bytef *>(data), size));
}

#endif
