#pragma once
// Stored and deflated entries without encryption, read straight from the
// archive view and inflated with one zlib stream kept for the whole run:
// for small files libzip's per-entry stack of sources costs more than the
// data itself. Anything unusual is left to libzip.

#include "EntryStream.h"

#include <cstdint>
#include <memory>

class ArchiveView;
struct z_stream_s;

class ViewReader {
public:
    ViewReader() = default;
    ~ViewReader();
    ViewReader(const ViewReader &) = delete;
    ViewReader &operator=(const ViewReader &) = delete;

    // Null when the entry is not one for this path (method, encryption,
    // sizes, a local header that is not where it should be): use libzip.
    std::unique_ptr<EntryStream> open(ArchiveView &view, uint64_t localOffset, uint64_t compressed,
                                      const zip_stat_t &st);

private:
    friend class ViewStream;
    z_stream_s *m_zlib = nullptr;  // made on first use, reset per entry
    std::unique_ptr<char[]> m_input;  // compressed bytes on their way to zlib
};
