#pragma once
// Stored and deflated entries without encryption, read straight from the
// archive view and inflated with one Inflater kept for the whole run:
// for small files libzip's per-entry stack of sources costs more than the
// data itself. Anything unusual is left to libzip.

#include "EntryStream.h"

#include <cstdint>
#include <memory>

class ArchiveView;
class Inflater;

class ViewReader {
public:
    ViewReader();
    ~ViewReader();
    ViewReader(const ViewReader &) = delete;
    ViewReader &operator=(const ViewReader &) = delete;

    // The entry's data starts at dataStart (behind its local header, as the
    // directory found it). Null when the entry is not one for this path
    // (method, encryption, data beyond the end): use libzip.
    std::unique_ptr<EntryStream> open(ArchiveView &view, uint64_t dataStart, uint64_t compressed,
                                      const zip_stat_t &st);

private:
    friend class ViewStream;
    std::unique_ptr<Inflater> m_inflater;  // made on first use, reset per entry
    std::unique_ptr<char[]> m_input;       // compressed bytes on their way to it
};
