#pragma once
// The central directory we show libzip, appended behind the file in the
// archive view: one clean record per entry of our own reading, at the same
// index, pointing at the entry's real local header. Names are placeholders
// (we never ask libzip for one) and only the extra fields libzip needs
// (zip64 sizes, the WinZip AES field) are kept, so no odd name, comment or
// end record elsewhere in the file can make libzip refuse the archive.

#include "ZipDirectory.h"

#include <string>

// The directory and end records, for a view in which they start at `at`.
std::string libzipDirectory(const ZipDirectory &dir, uint64_t at);
