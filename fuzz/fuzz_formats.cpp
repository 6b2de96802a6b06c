// libFuzzer target for the library's reading of archives of any format (7z,
// rar, tar and its compressions, iso, cab, lha, xar, cpio, ar, single
// compressed files, and zip): every input is one archive file, listed, then
// extracted as a listing extracts it (folder names kept, nothing stored) into
// a fresh target inside a fence, and the run aborts when
//   - anything appears beside the target, or a symbolic link inside it;
//   - an entry listed gets no outcome or more than one, or one outside the
//     archive;
//   - the account's counts differ from the outcomes' counts, or the result
//     code and the outcomes disagree.
// The input's file name (and so what the reader may take for a part of a
// split archive, or the name of a single compressed file) is chosen by its
// last byte.
// Built as fuzz_nested (QF_FUZZ_NESTED), the extraction also lists archives
// within archives two levels down: the fence and the links are checked for
// everything, the outcomes and the account for the archive given (the
// inner archives' outcomes, which carry their chain, are their runs' own).

#include "FuzzTree.h"
#include "OutcomeCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace outcomecheck;

void onOutcomeOfGiven(const UzOutcome *o)
{
    if (!o->inside)
        onOutcome(o);
}

// One private work folder per process:
//   work/INPUT          the archive under test (one of kNames)
//   work/fence/         holds nothing but the target
//   work/fence/target/  where the archive is extracted (removed after each run)
struct Work {
    std::string root, fence, target;
};

const Work &work()
{
    static const Work w = [] {
        const char *base = std::getenv("QF_FUZZ_TMP");
        std::string pattern = std::string(base && *base ? base : "/dev/shm") + "/qf-formats-XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail("mkdtemp");
        Work made{pattern, pattern + "/fence", pattern + "/fence/target"};
        if (mkdir(made.fence.c_str(), 0700) != 0)
            fail("mkdir");
        std::atexit([] { removeTreeCheckingLinks(work().root); });
        return made;
    }();
    return w;
}

const char *const kNames[] = {"input", "input.zip", "input.7z", "input.7z.001", "input.part1.rar",
                              "input.tar.gz", "input.txt.gz", "input.iso"};

// Names in a folder other than "." and ".."; SIZE_MAX when it cannot be read.
size_t entriesIn(const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return SIZE_MAX;
    size_t count = 0;
    while (dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++count;
    }
    closedir(dir);
    return count;
}

void checkFence(const Work &w)
{
    // The work root holds the input and the fence; the fence the target.
    const size_t inFence = entriesIn(w.fence), inRoot = entriesIn(w.root);
    if (inFence > 1 || inRoot != 2) {
        std::fprintf(stderr, "unzip32 wrote outside its target: fence %zu, root %zu\n", inFence, inRoot);
        std::abort();
    }
    struct stat st {};
    if (lstat(w.target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        fail("the target folder is no longer a real folder");
}

int refusePassword(char *buffer, int bufferSize, const char *, const char *)
{
    if (buffer && bufferSize > 0)
        buffer[0] = '\0';
    return UZ_PW_REFUSED;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Work &w = work();
    const std::string archive =
        w.root + "/" + kNames[size ? data[size - 1] % (sizeof kNames / sizeof *kNames) : 0];
    FILE *f = std::fopen(archive.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        fail("cannot write the input");

    USERFUNCTIONS callbacks{};
    callbacks.SendApplicationMessage = onListed;
    callbacks.outcome = onOutcomeOfGiven;
    callbacks.password = refusePassword;
    DCL options{};
    options.MessageLevel = 2;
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
    options.StoreNothing = 1;
    options.lpszExtractDir = w.target.c_str();
#ifdef QF_FUZZ_NESTED
    options.NestedDepth = 2;
#endif
    const int rc = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
    if (std::getenv("QF_OUTCOMES_SHOW"))
        for (const Kept &k : g_outcomes)
            std::fprintf(stderr, "rc %d kind %d index %lld number %lld/%lld %s\n", rc, k.value.kind,
                         (long long)k.value.index, (long long)k.value.number, (long long)k.value.number2,
                         k.detail.c_str());
    checkFence(w);
    check(rc, archive);
    if (removeTreeCheckingLinks(w.target))
        fail("a symbolic link in the target");
    ::unlink(archive.c_str());
    return 0;
}
