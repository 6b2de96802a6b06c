/* The floor for the listing benchmark: the least work that extracting,
 * listing and removing the files of each archive can take.
 *
 *   floor SCRATCH ARCHIVE...           inflate each archive with libzip into
 *                                      SCRATCH, print one row per file, then
 *                                      remove SCRATCH (nftw, depth first)
 *   floor --zlib SCRATCH ARCHIVE...    the same, but the compressed bytes are
 *                                      read raw (ZIP_FL_COMPRESSED) in 256 KiB
 *                                      chunks and inflated with zlib directly:
 *                                      how much libzip's own read path costs
 *   floor --create-only SCRATCH ARCHIVE...
 *                                      read every archive into memory first,
 *                                      then time only creating and deleting
 *                                      the same files with the same bytes
 *
 * Rows go to stdout as "<archive>/<entry>", the same form as the lister.
 * Timings of the phases go to stderr as "phase_seconds=<s>".
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

/* Both buffers have this size: g_in holds compressed input and g_buf holds output or stored bytes,
   so no file needs its own allocation. */
#define CHUNK (256 * 1024)

static char g_buf[CHUNK];
static char g_in[CHUNK];
/* Set by --zlib in main; it switches extract_archive to reading compressed bytes raw. */
static int g_zlib = 0;

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void die(const char *what, const char *path)
{
    fprintf(stderr, "floor: %s: %s: %s\n", what, path, strerror(errno));
    exit(2);
}

/* mkdir -p for the parent folders of `path` (which lies below scratch). */
static void make_parents(char *path, size_t scratch_len)
{
    /* Starts just past scratch and its slash, so scratch itself is not made again; each slash is
       cut to create that prefix, then put back. For scratch "/s" and "/s/a/b/f.txt" it makes
       "/s/a" and "/s/a/b", never "f.txt". EEXIST is allowed because entries share parents. */
    for (char *p = path + scratch_len + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        if (mkdir(path, 0700) != 0 && errno != EEXIST)
            die("mkdir", path);
        *p = '/';
    }
}

static int remove_one(const char *path, const struct stat *sb, int flag, struct FTW *ftw)
{
    (void)sb; (void)flag; (void)ftw;
    /* remove deletes files and empty folders alike; with FTW_DEPTH, nftw hands over children
       before their folder. */
    if (remove(path) != 0)
        die("remove", path);
    return 0;
}

static void remove_tree(const char *scratch)
{
    struct stat st;
    /* A missing scratch is not an error, so this can run both before any work and after each
       archive. */
    if (lstat(scratch, &st) != 0)
        return;
    /* FTW_PHYS removes links themselves instead of following them; 64 is the most descriptors nftw
       may hold open. */
    if (nftw(scratch, remove_one, 64, FTW_DEPTH | FTW_PHYS) != 0)
        die("nftw", scratch);
}

static int is_dir_entry(const char *name)
{
    size_t n = strlen(name);
    /* Zip folder entries end in '/'; an empty name is skipped as well. */
    return n == 0 || name[n - 1] == '/';
}

static void write_all(int fd, const char *data, size_t len, const char *path)
{
    /* write may take fewer bytes than asked, so the loop advances by what was written, and an
       interrupted call is retried. */
    while (len > 0) {
        ssize_t w = write(fd, data, len);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            die("write", path);
        }
        data += w;
        len -= (size_t)w;
    }
}

/* Raw compressed bytes in big chunks, inflated here, CRC checked here. */
static void copy_raw(zip_file_t *zf, const zip_stat_t *st, int fd, const char *path)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    zip_int64_t got;
    /* With ZIP_FL_COMPRESSED, a stored entry's bytes are already the file's bytes, so they are
       only checksummed and written. */
    if (st->comp_method == ZIP_CM_STORE) {
        while ((got = zip_fread(zf, g_buf, CHUNK)) > 0) {
            crc = crc32(crc, (const Bytef *)g_buf, (uInt)got);
            write_all(fd, g_buf, (size_t)got, path);
        }
    } else {
        z_stream zs;
        memset(&zs, 0, sizeof zs);
        /* Negative window bits select raw deflate, without the zlib header, which is the form used
           inside zip entries. */
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            die("inflateInit2", path);
        int rc = Z_OK;
        /* Reading stops once the stream has ended; each input chunk is inflated into as many
           output chunks as it takes to use all of it. */
        while (rc != Z_STREAM_END && (got = zip_fread(zf, g_in, CHUNK)) > 0) {
            zs.next_in = (Bytef *)g_in;
            zs.avail_in = (uInt)got;
            do {
                zs.next_out = (Bytef *)g_buf;
                zs.avail_out = CHUNK;
                rc = inflate(&zs, Z_NO_FLUSH);
                /* Z_BUF_ERROR only means no progress is possible until more input arrives, so it
                   is not treated as a failure. */
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                    fprintf(stderr, "floor: inflate error on %s\n", path);
                    inflateEnd(&zs);
                    return;
                }
                /* Bytes produced are the buffer size minus the room left; with 200,000 bytes of
                   room left, 262,144 − 200,000 = 62,144 bytes are written. */
                size_t out = CHUNK - zs.avail_out;
                crc = crc32(crc, (const Bytef *)g_buf, (uInt)out);
                write_all(fd, g_buf, out, path);
            } while (zs.avail_in > 0 && rc != Z_STREAM_END);
        }
        inflateEnd(&zs);
    }
    /* The CRC is compared only when libzip reported one for the entry. */
    if ((st->valid & ZIP_STAT_CRC) && crc != st->crc)
        fprintf(stderr, "floor: CRC mismatch on %s\n", path);
}

static void extract_archive(const char *archive, const char *scratch)
{
    int err = 0;
    zip_t *za = zip_open(archive, ZIP_RDONLY, &err);
    if (!za) {
        fprintf(stderr, "floor: cannot open %s (libzip error %d)\n", archive, err);
        return;
    }
    /* Made again for every archive, because remove_tree at the end of each archive deletes it. */
    if (mkdir(scratch, 0700) != 0 && errno != EEXIST)
        die("mkdir", scratch);
    size_t scratch_len = strlen(scratch);
    zip_int64_t n = zip_get_num_entries(za, 0);
    char path[4096];
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = zip_get_name(za, (zip_uint64_t)i, 0);
        if (!name || is_dir_entry(name))
            continue;
        snprintf(path, sizeof path, "%s/%s", scratch, name);
        make_parents(path, scratch_len);
        zip_stat_t st;
        zip_stat_index(za, (zip_uint64_t)i, 0, &st);
        /* Only deflate and stored entries take the raw path; other methods go through libzip's own
           decompression even with --zlib. */
        const int raw = g_zlib && (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE);
        zip_file_t *zf = zip_fopen_index(za, (zip_uint64_t)i, raw ? ZIP_FL_COMPRESSED : 0);
        if (!zf) {
            fprintf(stderr, "floor: cannot read %s in %s\n", name, archive);
            continue;
        }
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            die("open", path);
        if (raw)
            copy_raw(zf, &st, fd, path);
        else {
            zip_int64_t got;
            while ((got = zip_fread(zf, g_buf, CHUNK)) > 0)
                write_all(fd, g_buf, (size_t)got, path);
            if (got < 0)
                fprintf(stderr, "floor: read error on %s in %s\n", name, archive);
        }
        close(fd);
        zip_fclose(zf);
        /* The row is printed only after the file has been written and both handles closed; entries
           that could not be opened print nothing. */
        printf("%s/%s\n", archive, name);
    }
    zip_close(za);
    /* Removing the tree after each archive times each archive's extract, list and remove together,
       and keeps equal names in different archives from meeting. */
    remove_tree(scratch);
}

struct Entry {
    char *name;
    char *data;
    size_t size;
};

/* Loads every file entry of `archive` into memory (outside the timed part). */
static struct Entry *load_archive(const char *archive, size_t *count)
{
    int err = 0;
    zip_t *za = zip_open(archive, ZIP_RDONLY, &err);
    if (!za) {
        fprintf(stderr, "floor: cannot open %s (libzip error %d)\n", archive, err);
        exit(2);
    }
    zip_int64_t n = zip_get_num_entries(za, 0);
    /* One spare zeroed entry keeps the allocation non-empty for an archive with no entries; slots
       that stay unfilled stay zeroed. */
    struct Entry *entries = calloc((size_t)n + 1, sizeof *entries);
    size_t k = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, (zip_uint64_t)i, 0, &st) != 0 || is_dir_entry(st.name))
            continue;
        zip_file_t *zf = zip_fopen_index(za, (zip_uint64_t)i, 0);
        if (!zf)
            continue;
        entries[k].name = strdup(st.name);
        entries[k].size = (size_t)st.size;
        /* At least one byte is allocated, so an empty file still gets a buffer. */
        entries[k].data = malloc(st.size ? st.size : 1);
        /* The whole entry is read in one call; anything short of the full size ends the run with
           status 2. */
        if (zip_fread(zf, entries[k].data, st.size) != (zip_int64_t)st.size) {
            fprintf(stderr, "floor: short read of %s\n", st.name);
            exit(2);
        }
        zip_fclose(zf);
        ++k;
    }
    zip_close(za);
    *count = k;
    return entries;
}

static void create_tree(const char *archive, const struct Entry *entries, size_t count,
                        const char *scratch)
{
    if (mkdir(scratch, 0700) != 0 && errno != EEXIST)
        die("mkdir", scratch);
    size_t scratch_len = strlen(scratch);
    char path[4096];
    for (size_t i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s/%s", scratch, entries[i].name);
        make_parents(path, scratch_len);
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            die("open", path);
        write_all(fd, entries[i].data, entries[i].size, path);
        close(fd);
        printf("%s/%s\n", archive, entries[i].name);
    }
    remove_tree(scratch);
}

int main(int argc, char **argv)
{
    int create_only = 0;
    int a = 1;
    /* Only one of the two flags is recognised, and only as the first argument. */
    if (a < argc && strcmp(argv[a], "--create-only") == 0) {
        create_only = 1;
        ++a;
    } else if (a < argc && strcmp(argv[a], "--zlib") == 0) {
        g_zlib = 1;
        ++a;
    }
    if (argc - a < 1) {
        fprintf(stderr, "usage: floor [--create-only | --zlib] SCRATCH ARCHIVE...\n");
        return 2;
    }
    static char out_buf[1 << 20];
    /* A 1 MiB fully buffered stdout keeps printing one row per file from costing a write per row;
       the static buffer outlives main's return until exit flushes it. */
    setvbuf(stdout, out_buf, _IOFBF, sizeof out_buf);
    const char *scratch = argv[a++];
    /* Clears any scratch left behind by an earlier run before timing starts. */
    remove_tree(scratch);

    if (!create_only) {
        double t0 = now();
        for (int i = a; i < argc; ++i)
            extract_archive(argv[i], scratch);
        /* The flush happens before the clock is read, so writing the buffered rows counts toward
           the phase. */
        fflush(stdout);
        fprintf(stderr, "phase_seconds=%.6f\n", now() - t0);
        return 0;
    }

    int archives = argc - a;
    struct Entry **loaded = calloc((size_t)archives, sizeof *loaded);
    size_t *counts = calloc((size_t)archives, sizeof *counts);
    /* Every archive is loaded before t0, so reading and inflating stay outside the timed phase,
       which then holds only file creation, the row output and removal. */
    for (int i = 0; i < archives; ++i)
        loaded[i] = load_archive(argv[a + i], &counts[i]);
    double t0 = now();
    for (int i = 0; i < archives; ++i)
        create_tree(argv[a + i], loaded[i], counts[i], scratch);
    fflush(stdout);
    fprintf(stderr, "phase_seconds=%.6f\n", now() - t0);
    return 0;
}
