/* What deep folder chains cost at the least, with no archive and no program
 * around it: the tree deep_chains.py's archive makes (CHAINS chains of DEPTH
 * nested folders "d", a file at every 100th level and one at the bottom) is
 * created relative to each parent's descriptor, walked folder by folder
 * from descriptors, and removed depth first, again from descriptors, each
 * folder read with getdents64 into one buffer.
 *
 *     deep_floor SCRATCH_PARENT [CHAINS DEPTH]
 *
 * Prints the wall and processor seconds of each phase and in all. Links
 * are never followed (O_NOFOLLOW) and at most DEPTH + a few descriptors are
 * open at once (the limit is raised as far as allowed). Built as
 * bench_deep_floor with -DQF_BENCH=ON.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define FOLDER_FLAGS (O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)

static double now(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void die(const char *what)
{
    perror(what);
    exit(1);
}

static void touch_at(int fd, const char *name)
{
    const int f = openat(fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (f < 0)
        die("create file");
    close(f);
}

static void create(int top, int chains, int depth)
{
    for (int c = 0; c < chains; ++c) {
        char name[32];
        snprintf(name, sizeof name, "c%03d", c);
        if (mkdirat(top, name, 0755) != 0)
            die("mkdir");
        int fd = openat(top, name, FOLDER_FLAGS);
        for (int level = 1; fd >= 0 && level < depth; ++level) {
            if (mkdirat(fd, "d", 0755) != 0)
                die("mkdir");
            const int next = openat(fd, "d", FOLDER_FLAGS);
            close(fd);
            fd = next;
            if (level % 100 == 0) {
                snprintf(name, sizeof name, "at%d.txt", level);
                touch_at(fd, name);
            }
        }
        if (fd < 0)
            die("open folder");
        touch_at(fd, "bottom.txt");
        close(fd);
    }
}

/* One folder's entries, read whole with getdents64 into one shared buffer
 * (no DIR stream: no per-folder stat, fcntl or buffer): the subfolders'
 * names are copied out, the files counted or removed at once. */
static char g_buffer[32768];

struct names {
    char (*name)[256];
    size_t count, room;
};

static void add_name(struct names *n, const char *name)
{
    if (n->count == n->room) {
        n->room = n->room ? 2 * n->room : 4;
        n->name = realloc(n->name, n->room * sizeof *n->name);
        if (!n->name)
            die("realloc");
    }
    strcpy(n->name[n->count++], name);
}

/* Reads the folder open as fd: subfolders into folders, files counted (and
 * removed when remove is set; safe, as the whole folder is read first). */
static long read_folder(int fd, struct names *folders, int remove)
{
    struct names files = {0, 0, 0};
    for (;;) {
        const ssize_t n = getdents64(fd, g_buffer, sizeof g_buffer);
        if (n < 0)
            die("getdents64");
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64 *e = (const struct dirent64 *)(g_buffer + at);
            at += e->d_reclen;
            const char *name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            add_name(e->d_type == DT_DIR ? folders : &files, name);
        }
    }
    for (size_t i = 0; remove && i < files.count; ++i)
        if (unlinkat(fd, files.name[i], 0) != 0)
            die("unlink");
    free(files.name);
    return (long)files.count;
}

/* Counts the files below the folder open as fd, closing fd before going
 * down: one descriptor open at a time. */
static long walk(int fd)
{
    struct names folders = {0, 0, 0};
    long files = read_folder(fd, &folders, 0);
    for (size_t i = 0; i < folders.count; ++i) {
        const int child = openat(fd, folders.name[i], FOLDER_FLAGS);
        if (child < 0)
            die("open folder");
        files += walk(child);
    }
    close(fd);
    free(folders.name);
    return files;
}

/* Empties the folder open as fd and closes it; its parent's descriptor stays
 * open meanwhile (one per level), so the way back needs no "..". */
static void empty(int fd)
{
    struct names folders = {0, 0, 0};
    read_folder(fd, &folders, 1);
    for (size_t i = 0; i < folders.count; ++i) {
        const int child = openat(fd, folders.name[i], FOLDER_FLAGS);
        if (child < 0)
            die("open folder");
        empty(child);
        if (unlinkat(fd, folders.name[i], AT_REMOVEDIR) != 0)
            die("rmdir");
    }
    close(fd);
    free(folders.name);
}

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: deep_floor SCRATCH_PARENT [CHAINS DEPTH]\n");
        return 2;
    }
    const int chains = argc == 4 ? atoi(argv[2]) : 25;
    const int depth = argc == 4 ? atoi(argv[3]) : 2000;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (rlim_t)depth + 64) {
        limit.rlim_cur = limit.rlim_max < (rlim_t)depth + 64 ? limit.rlim_max : (rlim_t)depth + 64;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    char root[4096];
    snprintf(root, sizeof root, "%s/deep_floor.%d", argv[1], (int)getpid());
    if (mkdir(root, 0700) != 0)
        die("mkdir root");

    const double wall0 = now(CLOCK_MONOTONIC), cpu0 = now(CLOCK_PROCESS_CPUTIME_ID);
    int top = open(root, FOLDER_FLAGS);
    create(top, chains, depth);
    const double wall1 = now(CLOCK_MONOTONIC), cpu1 = now(CLOCK_PROCESS_CPUTIME_ID);
    const long files = walk(open(root, FOLDER_FLAGS));
    const double wall2 = now(CLOCK_MONOTONIC), cpu2 = now(CLOCK_PROCESS_CPUTIME_ID);
    empty(top);
    if (rmdir(root) != 0)
        die("rmdir root");
    const double wall3 = now(CLOCK_MONOTONIC), cpu3 = now(CLOCK_PROCESS_CPUTIME_ID);

    printf("%d chains x %d levels, %ld files\n", chains, depth, files);
    printf("%-8s %8s %8s\n", "phase", "wall s", "cpu s");
    printf("%-8s %8.3f %8.3f\n", "create", wall1 - wall0, cpu1 - cpu0);
    printf("%-8s %8.3f %8.3f\n", "walk", wall2 - wall1, cpu2 - cpu1);
    printf("%-8s %8.3f %8.3f\n", "remove", wall3 - wall2, cpu3 - cpu2);
    printf("%-8s %8.3f %8.3f\n", "total", wall3 - wall0, cpu3 - cpu0);
    return files == (long)chains * (depth / 100 + (depth % 100 == 0 ? 0 : 1)) ? 0 : 1;
}
