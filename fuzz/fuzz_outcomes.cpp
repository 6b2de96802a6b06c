// libFuzzer target for unzip32's outcomes and the account built from them:
// every input is extracted as a listing extracts (folder names kept, files
// replaced, nothing stored or stored by the last byte's choice) into a fresh
// folder, and the run aborts when
//   - an entry gets no outcome or more than one, or one outside the archive;
//   - the account's counts differ from the outcomes' counts;
//   - the result code and the outcomes disagree (a failure with nothing
//     said, or success beside a loss).

#include "FuzzTree.h"
#include "OutcomeCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace outcomecheck;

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
