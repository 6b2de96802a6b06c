#pragma once
// An entry's name as text, spelled the way libzip spells names (so listings
// and every caller's expectations stay as they were when libzip read the
// directory), but without refusing the archive over one odd name:
//  - an Info-ZIP Unicode Path field (0x7075) whose CRC matches the raw name
//    and whose text is UTF-8 replaces the name;
//  - a name with the UTF-8 flag is its bytes; libzip refuses the whole
//    archive when such a name holds control characters, we keep them (the
//    listing escapes them where they are shown);
//  - any other name is its bytes when they are ASCII or read as UTF-8, and
//    CP437 otherwise (control bytes become CP437's pictures, as in libzip).
// A name ends at its first NUL byte.

#include <cstddef>
#include <string>

std::string entryNameText(const unsigned char *raw, size_t length, bool utf8Flag,
                          const unsigned char *extra, size_t extraLength);
