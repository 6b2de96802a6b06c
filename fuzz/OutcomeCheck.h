#pragma once
// What the outcome-checking fuzz targets share: the outcomes of one
// extraction, kept as the library raised them, and the check that every
// entry listed got exactly one, that the account built from them counts what
// they count, and that the result code agrees with them. Aborts on a breach.

#include "ArchiveAccount.h"
#include "mUnzip_p.h"
#include "unzip32.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace outcomecheck {

struct Kept {
    UzOutcome value;
    std::string raw, name, detail;
};

inline std::vector<Kept> g_outcomes;
inline size_t g_listed = 0;

inline void onOutcome(const UzOutcome *o)
{
    Kept k{*o, std::string(o->rawName, o->rawNameLength), o->name, o->detail};
    g_outcomes.push_back(std::move(k));
}

inline void onListed(uint32_t, uint32_t, int16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, char,
                     const char *, const char *, uint32_t, char)
{
    ++g_listed;
}

[[noreturn]] inline void fail(const char *what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "outcomes: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

using Loss = ArchiveAccount::Loss;

// Which loss each entry kind counts as (none for the ones that lose nothing).
inline bool lossOf(int32_t kind, Loss &loss)
{
    switch (kind) {
    case UZ_OUT_BAD_DATA: loss = Loss::BadData; return true;
    case UZ_OUT_ENCRYPTED: loss = Loss::Encrypted; return true;
    case UZ_OUT_METHOD: case UZ_OUT_CRYPT_METHOD: loss = Loss::Method; return true;
    case UZ_OUT_UNSAFE_CLEANED: case UZ_OUT_UNSAFE_SKIPPED: loss = Loss::Unsafe; return true;
    case UZ_OUT_OVERLAP: loss = Loss::Overlap; return true;
    case UZ_OUT_MISSING: loss = Loss::Missing; return true;
    case UZ_OUT_NOT_WRITTEN: loss = Loss::NotWritten; return true;
    case UZ_OUT_DISK_RESERVE: loss = Loss::DiskFull; return true;
    case UZ_OUT_SIZES_DISAGREE: loss = Loss::SizesDisagree; return true;
    default: return false;
    }
}

// An archive's outcome that costs nothing: a fact or a note, not a loss.
inline bool costsNothing(const UzOutcome &o)
{
    switch (o.kind) {
    case UZ_OUT_END_DAMAGED: case UZ_OUT_PREPENDED: case UZ_OUT_MULTI_DISK: case UZ_OUT_NAMES_ENCODING:
    case UZ_OUT_FORMAT: case UZ_OUT_NO_CHECKSUM: case UZ_OUT_LATER_VOLUME:
        return true;
    case UZ_OUT_COUNT_DISAGREES:
        return o.number2 > o.number;
    default:
        return false;
    }
}

// Checks the outcomes kept since the last clear against the entries listed
// (g_listed) and the extraction's result code.
inline void check(int rc, const std::string &archive)
{
    ArchiveAccount account(QString::fromStdString(archive));
    std::map<int64_t, int> perEntry;
    std::map<int32_t, int> perKind;
    std::map<Loss, int> losses;
    bool archiveLoss = false;
    for (const Kept &k : g_outcomes) {
        UzOutcome o = k.value;
        o.rawName = k.raw.data();
        o.name = k.name.c_str();
        o.detail = k.detail.c_str();
        o.filePath = nullptr;  // pointed into the run, gone now
        o.filePathLength = 0;
        account.addOutcome(toUnzipOutcome(o));
        ++perKind[o.kind];
        Loss loss;
        if (o.kind < UZ_OUT_NOT_ZIP) {
            if (o.index < 0 || uint64_t(o.index) >= g_listed)
                fail("an entry's outcome outside the archive", long(o.index), long(g_listed));
            if (++perEntry[o.index] > 1)
                fail("two outcomes for one entry", long(o.index), o.kind);
            if (lossOf(o.kind, loss))
                ++losses[loss];
        } else {
            if (o.index != -1)
                fail("an archive's outcome with an index", long(o.index), o.kind);
            archiveLoss = archiveLoss || !costsNothing(o);
        }
    }
    // Nothing stops this run: every entry is reached.
    if (perEntry.size() != g_listed)
        fail("entries without an outcome", long(perEntry.size()), long(g_listed));
    for (const auto &[kind, n] : perKind)
        if (account.outcomeCount(UnzipOutcome::Kind(kind)) != n)
            fail("the account counts another number of a kind", kind, n);
    for (Loss l : {Loss::Encrypted, Loss::Method, Loss::BadData, Loss::Unsafe, Loss::Overlap, Loss::DiskFull,
                   Loss::Missing, Loss::NotWritten, Loss::SizesDisagree})
        if (account.lossCount(l) != losses[l])
            fail("the account counts another number of a loss", int(l), losses[l]);
    account.setResult(rc);
    bool lost = archiveLoss;
    for (const auto &[loss, n] : losses)
        lost = lost || n > 0;
    if (account.complete() == lost)
        fail("the account's completeness differs from the outcomes", account.complete(), lost);
    if (rc == UZ_OK && lost)
        fail("success beside a loss", rc);
    if ((rc == UZ_ERR || rc == UZ_BADERR || rc == UZ_NOZIP || rc == UZ_DISK || rc == UZ_BADPWD) && !lost)
        fail("a failure with no outcome saying so", rc);
    (void)account.summary();
}

} // namespace outcomecheck
