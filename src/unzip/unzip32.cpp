// The library's two entry points.

#include "unzip32.h"

#include "lib/ArchiveOutcome.h"
#include "lib/CheckAhead.h"
#include "lib/ExtractRun.h"

#include <zip.h>

#include <cstring>
#include <new>

namespace {

std::vector<std::string> nameList(int count, char **names)
{
    std::vector<std::string> list;
    if (count <= 0 || !names)
        return list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Null and empty names are dropped, so the list may be shorter than count.
        if (names[i] && *names[i])
            list.emplace_back(names[i]);
    }
    return list;
}

// A run that could not go on: said as the archive's outcome, so that the
// caller's account does not take the entries never reached for a success.
void reportAbandoned(USERFUNCTIONS *callbacks, const char *why)
{
    if (!callbacks || !callbacks->outcome)
        return;
    // Reported as an unreadable archive, with 0 as its number.
    const UzOutcome o = archiveOutcome(UZ_OUT_UNREADABLE, 0, why);
    try {
        callbacks->outcome(&o);
    } catch (...) {
    }
}

void copyText(char *field, size_t size, const char *text)
{
    std::memset(field, 0, size);
    // The memset first and strncpy of at most size - 1 bytes leave the field always terminated and
    // zero after the text; longer text is cut.
    std::strncpy(field, text, size - 1);
}

} // namespace

extern "C" UNZIP32_API int Wiz_SingleEntryUnzip(int ifnc, char **ifnv, int xfnc, char **xfnv,
                                                DCL *options, USERFUNCTIONS *callbacks)
{
    if (!options)
        return UZ_PARAM;
    try {
        // Building and running sit inside the try, so a failure in either is reported through the
        // outcome callback and returned as UZ_BADERR.
        ExtractRun run(*options, callbacks, nameList(ifnc, ifnv), nameList(xfnc, xfnv));
        return run.run();
    } catch (const std::bad_alloc &) {
        reportAbandoned(callbacks, "out of memory");
        return UZ_BADERR;
    } catch (...) {
        // nothing may cross the C boundary
        reportAbandoned(callbacks, "an internal error stopped it");
        return UZ_BADERR;
    }
}

extern "C" UNZIP32_API void UzpVersion2(UzpVer2 *version)
{
    // A record declaring itself shorter than this layout is left untouched.
    if (!version || version->structlen < sizeof(UzpVer2))
        return;
    static_assert(sizeof(UzpVer2) == 64, "the version record is 64 bytes");
    version->structlen = sizeof(UzpVer2);
    version->flag = 0;
    // An empty beta level together with flag 0 marks a release build.
    copyText(version->betalevel, sizeof version->betalevel, "");
    copyText(version->date, sizeof version->date, __DATE__);
    copyText(version->zlib_version, sizeof version->zlib_version, zip_libzip_version());
    // The same three numbers and a zero spare byte go to all four version fields.
    const unsigned char numbers[4] = {UNZIP32_VERSION_MAJOR, UNZIP32_VERSION_MINOR,
                                      UNZIP32_VERSION_PATCH, 0};
    std::memcpy(version->unzip, numbers, 4);
    std::memcpy(version->zipinfo, numbers, 4);
    std::memcpy(version->os2dll, numbers, 4);
    std::memcpy(version->windll, numbers, 4);
}

extern "C" UNZIP32_API void Wiz_CheckAhead(const char *zipfn)
{
    try {
        checkahead::hint(zipfn ? zipfn : "");
    } catch (...) {
        // only a hint: nothing may cross the C boundary
    }
}
