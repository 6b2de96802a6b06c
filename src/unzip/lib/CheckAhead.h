#pragma once
// A run over many archives extracts them one after another, and when
// nothing is stored an archive's cost is mostly reading and checking its
// entries. While one archive is extracted, the next one's plain entries are
// read and checked on a thread of their own, so both cores stay busy even
// when each archive is one large entry, or only small ones.
//
// The results are used only for the very file they were read from (same
// device, inode, size, change and modification times) and for the same
// reading of its directory; anything else is read again the usual way. The
// extraction takes each result in entry order and does everything else
// itself, so files, messages and result codes are those of reading the
// entries one after another.

#include "ReadAhead.h"
#include "ZipDirectory.h"

#include <memory>
#include <string>
#include <vector>

namespace checkahead {

// The archive likely extracted next. An empty path: nothing more is coming,
// work under way ends at its next block and the reading thread ends (the
// call waits for it).
void hint(const std::string &path);

// The reading ahead of `path`, open as fd, when it was read ahead and its
// directory reads as `entries`; null otherwise. From the claim on no more
// of its entries are started: entries from end() on are the caller's.
std::shared_ptr<ReadAhead> claim(const std::string &path, int fd, const std::vector<ZipEntry> &entries);

// Returns once nothing is pending or being read (for callers that want
// what was hinted read completely before they claim it).
void waitUntilIdle();
// Results handed to extractions so far, for the curious.
uint64_t resultsServed();

// Directories larger than this are not read twice.
constexpr uint64_t kMaxEntries = 65536;

} // namespace checkahead
