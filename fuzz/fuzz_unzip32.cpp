// libFuzzer target for the unzip32 library: every input is an archive that is
// extracted into a fresh folder under /dev/shm and listed, after which the
// folder is removed again. Besides the sanitizers' own findings it aborts
// when extraction breaks the library's promises: nothing may appear outside
// the target folder and no symbolic link may appear inside it.

#include "unzip32.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzTree.h"

namespace {

// One private work folder per process:
//   work/input.zip   the archive under test
//   work/fence/      stays empty; a sibling of the target
//   work/fence/target/ where the archive is extracted (removed after each run)
//   work/outside/    a second sibling that must stay empty
struct WorkDir {
    std::string root, archive, fence, target, outside;

    WorkDir()
    {
        const char *base = std::getenv("QF_FUZZ_TMP");
        std::string pattern = std::string(base && *base ? base : "/dev/shm") + "/qf-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        root = pattern;
        archive = root + "/input.zip";
        fence = root + "/fence";
        target = fence + "/target";
        outside = root + "/outside";
        if (mkdir(fence.c_str(), 0700) != 0 || mkdir(outside.c_str(), 0700) != 0) {
            std::perror("mkdir");
            std::abort();
        }
        // Nothing of the fuzzer's is left behind in /dev/shm at exit.
        std::atexit([] { removeTree(instance().root); });
    }

    static WorkDir &instance()
    {
        static WorkDir dir;
        return dir;
    }

    static void removeTree(const std::string &path) { removeTreeCheckingLinks(path); }
};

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

void checkFences(const WorkDir &w)
{
    // The fence holds only the target; "outside" and the work root hold
    // nothing new (input.zip, fence and outside are ours).
    const size_t inFence = entriesIn(w.fence);
    const size_t inOutside = entriesIn(w.outside);
    const size_t inRoot = entriesIn(w.root);
    if (inFence > 1 || inOutside != 0 || inRoot != 3) {
        std::fprintf(stderr, "unzip32 wrote outside its target: fence %zu, outside %zu, root %zu\n",
                     inFence, inOutside, inRoot);
        std::abort();
    }
    struct stat st {};
    if (lstat(w.target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "the target folder is no longer a real folder\n");
        std::abort();
    }
}

int printSink(const char *text, unsigned long count)
{
    // Touch every byte the library claims to hand over.
    volatile unsigned sum = 0;
    for (unsigned long i = 0; i < count; ++i)
        sum += uint8_t(text[i]);
    return int(count);
}

int refusePassword(char *buffer, int bufferSize, const char *prompt, const char *entryName)
{
    if (buffer && bufferSize > 0)
        buffer[0] = '\0';
    volatile size_t n = std::strlen(prompt) + std::strlen(entryName);
    (void)n;
    return UZ_PW_REFUSED;
}

// Alternates between the answers so that both branches get exercised.
int g_replaceAnswer = UZ_REPLACE_NO;
int replaceAnswer(const char *name)
{
    volatile size_t n = std::strlen(name);
    (void)n;
    return g_replaceAnswer;
}

void listedEntry(uint32_t, uint32_t, int16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                 uint16_t, char, const char *path, const char *method, uint32_t, char)
{
    volatile size_t n = std::strlen(path) + std::strlen(method);
    (void)n;
}

int keepGoing(const char *name, unsigned long count)
{
    // count covers the terminator: read all of it.
    volatile unsigned sum = 0;
    for (unsigned long i = 0; i < count; ++i)
        sum += uint8_t(name[i]);
    return 0;
}

bool g_storeNothing = false;

int runOnce(const WorkDir &w, bool listOnly, bool testOnly, bool folderNames, bool overwrite)
{
    DCL options {};
    options.StoreNothing = g_storeNothing;  // field 18: checked on worker threads, nothing stored
    options.MessageLevel = 0;
    options.ListOnly = listOnly;
    options.TestOnly = testOnly;
    options.UseFolderNames = folderNames;  // field 10
    options.OverwriteAll = overwrite;      // field 11
    options.lpszZipFN = w.archive.c_str();
    options.lpszExtractDir = listOnly ? "" : w.target.c_str();

    USERFUNCTIONS callbacks {};
    callbacks.print = printSink;
    callbacks.replace = replaceAnswer;
    callbacks.password = refusePassword;
    callbacks.SendApplicationMessage = listedEntry;
    callbacks.ServCallBk = keepGoing;
    return Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WorkDir &w = WorkDir::instance();
    {
        const int fd = ::open(w.archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                std::abort();
            done += size_t(n);
        }
        ::close(fd);
    }
    // The last byte picks the variations; the archive ends with its end
    // record, whose last byte is usually part of the comment or its length.
    const uint8_t knobs = size ? data[size - 1] : 0;
    g_replaceAnswer = (knobs & 4) ? UZ_REPLACE_YES : UZ_REPLACE_NO;
    g_storeNothing = (knobs & 16) != 0;

    const int extracted = runOnce(w, false, false, true, true);
    checkFences(w);
    if (knobs & 1) {
        // A second extraction over the first: the replace paths.
        runOnce(w, false, false, (knobs & 2) != 0, false);
        checkFences(w);
    }
    const int listed = runOnce(w, true, false, false, false);
    if (knobs & 8)
        runOnce(w, false, true, true, false);
    checkFences(w);
    if (removeTreeCheckingLinks(w.target)) {
        std::fprintf(stderr, "unzip32 created a symbolic link\n");
        std::abort();
    }
    if (entriesIn(w.fence) != 0) {
        std::fprintf(stderr, "the target tree could not be removed\n");
        std::abort();
    }
    // Result codes are one of the documented values.
    for (int code : {extracted, listed}) {
        switch (code) {
        case UZ_OK: case UZ_WARN: case UZ_ERR: case UZ_BADERR: case UZ_NOZIP: case UZ_PARAM:
        case UZ_FIND: case UZ_DISK: case UZ_CTRLC: case UZ_BADPWD:
            break;
        default:
            std::fprintf(stderr, "undocumented result code %d\n", code);
            std::abort();
        }
    }
    return 0;
}
