#pragma once
// The outcome of an archive as a whole (index -1), not of one of its
// entries: no names, no file written.

#include "../unzip32.h"

#include <string>

inline UzOutcome archiveOutcome(int32_t kind, int64_t number = 0, const char *detail = "",
                                const std::string *inside = nullptr)
{
    UzOutcome o{};
    o.kind = kind;
    o.index = -1;
    o.rawName = "";
    o.name = "";
    o.number = number;
    o.detail = detail ? detail : "";
    o.fileSize = -1;
    if (inside) {
        o.inside = inside->data();
        o.insideLength = uint32_t(inside->size());
    }
    return o;
}
