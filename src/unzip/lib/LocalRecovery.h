#pragma once
// An archive with no central directory to go by (a download cut short, a
// directory that is not where the end record says): the entries its local
// headers still describe, read from the front as far as they go. An entry
// counts when its data is complete in the file: its sizes are in its local
// header, or its data ends where a data descriptor follows (found by
// inflating a deflated entry to its end, or by the descriptor's signature
// and size after a stored one). Its CRC is checked when it is extracted.

#include "ZipDirectory.h"

#include <vector>

class ArchiveView;

// False when the file holds no local header at all. `cut` tells whether the
// scan stopped at an incomplete entry (the file ends inside it).
bool recoverFromLocalHeaders(ArchiveView &view, uint64_t fileSize, std::vector<ZipEntry> &entries, bool &cut);
