// libFuzzer target for unzip32's outcomes and the account built from them:
// every input is extracted as a listing extracts (folder names kept, files
// replaced, nothing stored or stored by the last byte's choice) into a fresh
// folder, and the run aborts when
//   - an entry gets no outcome or more than one, or one outside the archive;
//   - the account's counts differ from the outcomes' counts;
//   - the result code and the outcomes disagree (a failure with nothing
//     said, or success beside a loss).

#include "ArchiveAccount.h"
#include "FuzzTree.h"
#include "mUnzip_p.h"
#include "unzip32.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Kept {
    UzOutcome value;
    std::string raw, name, detail;
};

std::vector<Kept> g_outcomes;
size_t g_listed = 0;

void onOutcome(const UzOutcome *o)
{
    Kept k{*o, std::string(o->rawName, o->rawNameLength), o->name, o->detail};
    g_outcomes.push_back(std::move(k));
}

void onListed(uint32_t, uint32_t, int16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, char,
              const char *, const char *, uint32_t, char)
{
    ++g_listed;
}

[[noreturn]] void fail(const char *what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "outcomes: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

const std::string &workFolder()
{
    static const std::string folder = [] {
        const char *base = std::getenv("QF_FUZZ_TMP");
        std::string pattern = std::string(base && *base ? base : "/dev/shm") + "/qf-outcomes-XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail("mkdtemp");
        std::atexit([] { removeTreeCheckingLinks(workFolder()); });
        return pattern;
    }();
    return folder;
}

using Kind = UnzipOutcome::Kind;
using Loss = ArchiveAccount::Loss;

// Which loss each entry kind counts as (none for the ones that lose nothing).
bool lossOf(int32_t kind, Loss &loss)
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

void check(int rc, const std::string &archive)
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
            const bool note = o.kind == UZ_OUT_END_DAMAGED || o.kind == UZ_OUT_PREPENDED
                              || o.kind == UZ_OUT_MULTI_DISK || o.kind == UZ_OUT_NAMES_ENCODING
                              || (o.kind == UZ_OUT_COUNT_DISAGREES && o.number2 > o.number);
            archiveLoss = archiveLoss || !note;
        }
    }
    // Nothing stops this run: every entry is reached.
    if (perEntry.size() != g_listed)
        fail("entries without an outcome", long(perEntry.size()), long(g_listed));
    for (const auto &[kind, n] : perKind)
        if (account.outcomeCount(Kind(kind)) != n)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &work = workFolder();
    const std::string archive = work + "/input.zip";
    const std::string target = work + "/target";
    FILE *f = std::fopen(archive.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        fail("cannot write the input");

    USERFUNCTIONS callbacks{};
    callbacks.SendApplicationMessage = onListed;
    callbacks.outcome = onOutcome;
    DCL options{};
    options.MessageLevel = 2;  // outcomes come whatever the messages do
    options.lpszZipFN = archive.c_str();
    options.lpszExtractDir = "";
    options.ListOnly = 1;
    g_listed = 0;
    g_outcomes.clear();
    Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
    g_outcomes.clear();

    options.ListOnly = 0;
    options.UseFolderNames = 1;
    options.OverwriteAll = 1;
    options.StoreNothing = size && (data[size - 1] & 16) ? 1 : 0;
    options.lpszExtractDir = target.c_str();
    const int rc = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
    if (std::getenv("QF_OUTCOMES_SHOW"))
        for (const Kept &k : g_outcomes)
            std::fprintf(stderr, "rc %d kind %d index %lld number %lld/%lld %s\n", rc, k.value.kind,
                         (long long)k.value.index, (long long)k.value.number, (long long)k.value.number2, k.detail.c_str());
    check(rc, archive);
    removeTreeCheckingLinks(target);
    return 0;
}
