#pragma once
// One raw deflate stream at a time, reused from entry to entry. Built on
// ISA-L's inflate when the build found it (several times faster than zlib on
// the same data), on zlib otherwise; callers never see which.

#include <cstddef>
#include <cstdint>
#include <memory>

class Inflater {
public:
    enum class Status { Ok, End, Error };

    Inflater();
    ~Inflater();
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Ready for a new stream; false when the engine could not be set up.
    bool reset();
    // The next compressed bytes; they must stay valid until consumed.
    void setInput(const char *data, size_t size);
    size_t inputLeft() const;
    // Inflates into out[0, size) as far as the input allows and adds what
    // was written to `produced`. Ok with no input consumed and nothing
    // written means the stream needs more input than it was given.
    Status inflate(char *out, size_t size, size_t &produced);

    // Which engine is built in: "isa-l" or "zlib".
    static const char *engine();

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

// CRC-32 of zip entries (the reflected IEEE polynomial, as zlib's crc32),
