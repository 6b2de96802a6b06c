#pragma once
// An entry's name as text, spelled the way libzip spells names (so listings
// and every caller's expectations stay as they were when libzip read the
// directory), but without refusing the archive over one odd name:
//  - an Info-ZIP Unicode Path field (0x7075) whose CRC matches the raw name
//    and whose text is UTF-8 replaces the name;
//  - a name with the UTF-8 flag is its bytes; libzip refuses the whole
//    archive when such a name holds control characters, we keep them (the
//    listing escapes them where they are shown);
//  - an ASCII name is its bytes;
//  - any other name is in whatever its maker's code page was, decided once
//    for the whole archive by decideEntryNames: UTF-8 when every such name
//    reads as UTF-8, else a detected or chosen code page, else what libzip
//    makes of it (its bytes when they read as UTF-8, CP437 otherwise;
//    control bytes become CP437's pictures, as in libzip).
// A name ends at its first NUL byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry;

// How far an entry's name is decided.
enum class NameForm : uint8_t {
    Text,        // the name is text
    RawUtf8,     // still its maker's bytes, which read as UTF-8
    Raw          // still its maker's bytes, which do not
};

// The name as text, or (form other than Text) its bytes up to the first NUL,
// left for decideEntryNames.
std::string entryNameText(const unsigned char *raw, size_t length, bool utf8Flag,
                          const unsigned char *extra, size_t extraLength, NameForm &form);

// How an archive's names without the UTF-8 flag were read, when that was in
// another encoding than UTF-8 or CP437.
struct NamesDecision {
    std::string iconvName;   // empty: UTF-8 or CP437, as always
    std::string commonName;  // "Japanese (Shift-JIS)"
    int how = 0;             // UZ_NAMES_DETECTED, _LANGUAGE or _CHOSEN
};

// Decodes every name still raw, all in one encoding: `choice` names it (an
// iconv name; a name it cannot decode, or an encoding iconv does not know,
// is read as libzip reads it), or null, "" or "auto" finds it out from the
// names together, then from the user's language.
NamesDecision decideEntryNames(std::vector<ZipEntry> &entries, const char *choice);

struct USERFUNCTIONS;
// Tells the caller's outcome callback how the names were read, when that
// was in another encoding than UTF-8 or CP437.
void reportNamesDecision(const NamesDecision &decision, USERFUNCTIONS *callbacks);
