#ifndef QUILLFERN_UNZIP32_H
#define QUILLFERN_UNZIP32_H
/*
 * unzip32: the classic single-call unzip library, built over libzip; an
 * archive of another format (7z, rar, tar, iso9660, cab, ...) is read
 * through libarchive by the same call, with the same rules and outcomes.
 *
 * One call, Wiz_SingleEntryUnzip, lists or extracts one archive and reports
 * through callbacks on the calling thread before it returns. Records keep the
 * fields and meanings of the Info-ZIP DLL interface; their byte layout does
 * not (pointers are native size, the totals are 64-bit).
 *
 * Text is zero-terminated 8-bit: UTF-8 on POSIX, the ANSI code page on
 * Windows. Entry paths use "/" between levels.
 *
 * Sizes beyond 2 GiB (zip64): the message callback's two sizes SATURATE at
 * UZ_SIZE_SATURATED (0x7FFFFFFF), so a reader that takes them as signed
 * 32-bit numbers never sees a negative or wrapped size; its compression
 * factor is computed from the real 64-bit sizes and saturates at 32767.
 * The totals of USERFUNCTIONS are WIDENED to 64 bits.
 *
 * Result codes (the usual unzip meanings):
 *   UZ_OK        0  success
 *   UZ_WARN      1  success with warnings: entries skipped (unsafe path parts
 *                   dropped, unsupported method, password refused while other
 *                   entries were written, name not creatable), empty archive
 *   UZ_ERR       2  an entry is damaged (CRC or length error, bad compressed
 *                   data, entries sharing data); the bad file is not kept
 *   UZ_BADERR    3  the archive is damaged beyond reading
 *   UZ_NOZIP     9  not a zip archive, or it cannot be opened
 *   UZ_PARAM    10  bad arguments (null record, no archive name)
 *   UZ_FIND     11  an include list was given and no entry matched it
 *   UZ_DISK     50  disk full: an entry would leave less than the reserve free
 *                   (the smaller of 5% of the file system and 1 GiB); never
 *                   with StoreNothing
 *   UZ_CTRLC    80  stopped by the caller's service callback
 *   UZ_BADPWD   82  encrypted entries were skipped (no, refused or wrong
 *                   password) and nothing else was extracted
 * When several apply the most serious wins: 80, 50, 3, 2, 82, 1, 0.
 */

#include <stdint.h>

#ifdef _WIN32
#  ifdef UNZIP32_BUILDING
#    define UNZIP32_API __declspec(dllexport)
#  else
#    define UNZIP32_API __declspec(dllimport)
#  endif
#else
#  define UNZIP32_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    UZ_OK = 0,
    UZ_WARN = 1,
    UZ_ERR = 2,
    UZ_BADERR = 3,
    UZ_NOZIP = 9,
    UZ_PARAM = 10,
    UZ_FIND = 11,
    UZ_DISK = 50,
    UZ_CTRLC = 80,
    UZ_BADPWD = 82
};

/* Answers of the replace callback. Anything else counts as UZ_REPLACE_NO. */
enum {
    UZ_REPLACE_NO = 100,   /* keep the existing file (the default) */
    UZ_REPLACE_YES = 102,  /* replace this one */
    UZ_REPLACE_ALL = 103,  /* replace this one and every later one, no more asking */
    UZ_REPLACE_NONE = 104  /* keep this one and every later one, no more asking */
};

/* Answers of the password callback. */
enum {
    UZ_PW_ENTERED = 0,  /* the buffer holds a zero-terminated password */
    UZ_PW_REFUSED = 1   /* no password: the entry is skipped (any non-zero) */
};

#define UZ_SIZE_SATURATED 0x7FFFFFFFu

/* The option record, fields numbered 1 to 19 (1 to 17 are Info-ZIP's). */
typedef struct DCL {
    int32_t ExtractOnlyNewer;   /*  1: keep an existing file that is as new or newer */
    int32_t SpaceToUnderscore;  /*  2: blanks in written names become "_" */
    int32_t PromptToOverwrite;  /*  3: accepted; the replace callback decides anyway */
    int32_t MessageLevel;       /*  4: 0 every message, 1 problems only, 2+ none */
    int32_t WriteToStdout;      /*  5: not supported, must be 0 */
    int32_t TestOnly;           /*  6: read and check every entry, write nothing */
    int32_t ListOnly;           /*  7: one message callback per entry, nothing read */
    int32_t Freshen;            /*  8: not supported, must be 0 */
    int32_t DisplayComment;     /*  9: not supported, must be 0 */
    int32_t UseFolderNames;     /* 10: recreate stored folders (else names only) */
    int32_t OverwriteAll;       /* 11: replace existing files without asking */
    int32_t ConvertCRToCRLF;    /* 12: every lone LF is written as CR LF */
    int32_t Reserved13;         /* 13: must be 0 */
    int32_t CaseSensitive;      /* 14: include/exclude names match case-sensitively */
    int32_t Privilege;          /* 15: must be 0 */
    const char *lpszZipFN;      /* 16: the archive */
    const char *lpszExtractDir; /* 17: the target folder ("" in list mode) */
    /* 18: every entry is read and checked as in extraction, and its file is
     * created where it would be, at its full size and with its time, but
     * without its data (a sparse file): folders, names, collisions and
     * results are those of extraction, and nothing is stored. The
     * free-space reserve does not apply (there is nothing to store). */
    int32_t StoreNothing;
    /* 19: how names without the UTF-8 flag are decoded: null or "" or
     * "auto" detects per archive; otherwise an iconv encoding name used for
     * every such name of the archive. */
    const char *lpszNamesEncoding;
    /* 20: archives within archives: how many levels below this archive a
     * file whose content is an archive is listed in turn (0: never, and
     * nothing is looked at). Only when entries are written (not ListOnly
     * or TestOnly). The entries of an inner archive found as path/x.jar go
     * to the folder path/x.jar! beside its file, so a file inside reads
     * path/x.jar!/inner/path. An inner archive is read only after its
     * bytes passed every check of the archive holding it; its bytes are
     * held in memory, or in an unlinked file of the target folder when
     * large, never stored. */
    int32_t NestedDepth;
    /* 21: bytes that may be decoded inside inner archives for one archive
     * given here, all levels together (0: UZ_NESTED_BUDGET). */
    int64_t NestedBudget;
    /* 22: bytes of memory decoding one solid block of an archive may take
     * (0: UZ_DECODE_MEMORY), judged from its headers before any is read: a
     * 7z whose LZMA dictionary (as far as its data can fill it), PPMd model
     * or BCJ2 side streams need more is not decoded (UZ_OUT_TOO_LARGE). */
    int64_t DecodeMemory;
} DCL;

#define UZ_NESTED_BUDGET ((int64_t)1 << 30)
/* 7-Zip's largest dictionary (1.5 GiB) and the coders' tables beside it:
   every archive its settings make is read, a larger claim is not tried. */
#define UZ_DECODE_MEMORY ((int64_t)2 << 30)

/* count: bytes at text, no terminator needed (one line, no line end). */
typedef int (*UzPrintCallback)(const char *text, unsigned long count);
typedef void (*UzSoundCallback)(void);
/* name: the target file's path, zero-terminated. Returns a UZ_REPLACE_ code. */
typedef int (*UzReplaceCallback)(const char *name);
/* Writes at most bufferSize bytes, terminator included. prompt and entryName
   are zero-terminated. Returns UZ_PW_ENTERED or UZ_PW_REFUSED. */
typedef int (*UzPasswordCallback)(char *buffer, int bufferSize, const char *prompt,
                                  const char *entryName);
/* One listed entry: 1 compressed size, 2 uncompressed size (both saturated),
   3 compressed size as a percentage of the uncompressed size (0 for an empty
   entry), 4 month 1-12, 5 day, 6 year (four digits), 7 hour, 8 minute,
   9 'D' for a folder else ' ', 10 path ("/" separators, folders end in "/"),
   11 method name, 12 CRC-32, 13 'E' when encrypted else ' '. */
typedef void (*UzMessageCallback)(uint32_t compressedSize, uint32_t size, int16_t factor,
                                  uint16_t month, uint16_t day, uint16_t year,
                                  uint16_t hour, uint16_t minute, char kind,
                                  const char *path, const char *method, uint32_t crc,
                                  char encrypted);
/* Before each entry. count = bytes readable at name, its terminator
   included. Non-zero stops the run with UZ_CTRLC. */
typedef int (*UzServiceCallback)(const char *name, unsigned long count);

/* What happened, as a value: exactly one outcome for each entry an
   extraction (or test) reaches, and one for each fact about the archive as
   a whole, so that a caller never has to read a message's words, which hold
   entry names, to learn it. The printed messages still come as before,
   whatever MessageLevel says; these come beside them. A listing (ListOnly)
   gives only the archive's outcomes. An entry whose name lost unsafe parts
   and was then written gives UZ_OUT_UNSAFE_CLEANED in place of
   UZ_OUT_EXTRACTED or UZ_OUT_FOLDER; one of a stored entry whose sizes
   disagree gives UZ_OUT_SIZES_DISAGREE when it was written at the size it
   holds. Any other failure of such an entry gives that failure's kind. */
enum UzOutcomeKind {
    /* An entry's outcome; index is its place in the directory. */
    UZ_OUT_EXTRACTED = 1,       /* written (or created empty when nothing is stored) */
    UZ_OUT_FOLDER = 2,          /* a folder entry, created */
    UZ_OUT_BAD_DATA = 3,        /* failed its CRC or length check, or its data is damaged */
    UZ_OUT_ENCRYPTED = 4,       /* skipped: no, refused or wrong password */
    UZ_OUT_METHOD = 5,          /* compression method we cannot decode; number = the method */
    UZ_OUT_CRYPT_METHOD = 6,    /* encryption method we cannot decode; number = the method */
    UZ_OUT_UNSAFE_CLEANED = 7,  /* written under its name with unsafe parts dropped */
    UZ_OUT_UNSAFE_SKIPPED = 8,  /* no usable name left: not written */
    UZ_OUT_OVERLAP = 9,         /* shares its data with another entry: not written */
    UZ_OUT_MISSING = 10,        /* its data is not in this file (a missing part) */
    UZ_OUT_NOT_WRITTEN = 11,    /* could not be created or written; number = errno */
    UZ_OUT_DISK_RESERVE = 12,   /* skipped to keep the free-space reserve */
    UZ_OUT_SIZES_DISAGREE = 13, /* a stored entry whose declared sizes disagree with its data;
                                   number = declared size, number2 = bytes it holds */
    UZ_OUT_NOT_SELECTED = 14,   /* left out by the include or exclude names */
    UZ_OUT_KEPT_EXISTING = 15,  /* not written: a file was there and is kept */
    UZ_OUT_SPECIAL_FILE = 16,   /* a device, FIFO or socket (archives other than zip): never
                                   created, not a file of the listing */
    UZ_OUT_OVER_BUDGET = 17,    /* an entry of an inner archive, not read: its bytes would pass
                                   what is left of the NestedBudget */
    /* The archive's outcomes; index is -1. */
    UZ_OUT_NOT_ZIP = 100,          /* opened, but it is no zip archive */
    UZ_OUT_CANNOT_OPEN = 101,      /* cannot be opened or read; number = errno */
    UZ_OUT_UNREADABLE = 102,       /* damaged beyond reading */
    UZ_OUT_END_DAMAGED = 103,      /* end record damaged, read anyway */
    UZ_OUT_PREPENDED = 104,        /* extra bytes before the archive, read anyway */
    UZ_OUT_MULTI_DISK = 105,       /* claims to be part of a multi-part archive */
    UZ_OUT_TRUNCATED = 106,        /* no end record; number = entries recovered from local headers */
    UZ_OUT_DIRECTORY_UNREADABLE = 107, /* directory unreadable; number = entries recovered */
    UZ_OUT_COUNT_DISAGREES = 108,  /* number = entries the end record counts (at most INT64_MAX),
                                      number2 = entries read
                                      (more: every sound record its directory holds is read) */
    UZ_OUT_STOPPED = 109,          /* stopped by the service callback */
    UZ_OUT_NAMES_ENCODING = 110,   /* names without the UTF-8 flag were decoded in another
                                      encoding than UTF-8 or CP437: detail = its common name
                                      ("Japanese (Shift-JIS)"), rawName = its iconv name;
                                      number = how it was chosen (UZ_NAMES_...) */
    UZ_OUT_TARGET_UNUSABLE = 111,  /* the target folder cannot be created or opened; number = errno */
    UZ_OUT_FORMAT = 112,           /* the archive's format, found from its content: number = a
                                      UzArchiveFormat, number2 = a UzArchiveFilter (the
                                      compression around it); one per archive read */
    UZ_OUT_NO_CHECKSUM = 113,      /* the format carries no checksum over its data: entries were
                                      read whole, their contents are not verified (a note). Plain
                                      tar, cpio, iso9660 and ar, and any of them or a single file
                                      compressed by lzma or compress; inside gzip, bzip2, xz, zstd,
                                      lz4 or lzip the stream's own check covers every byte */
    UZ_OUT_NAMES_ENCRYPTED = 114,  /* the names are encrypted: nothing can be listed without the
                                      password */
    UZ_OUT_VOLUME_MISSING = 115,   /* a part of a multi-volume archive is missing or unreadable;
                                      detail = the part's file name */
    UZ_OUT_LATER_VOLUME = 116,     /* a later part of a multi-volume archive, read with its first
                                      part: detail = the first part's path (a note) */
    UZ_OUT_INNER_ARCHIVE = 117,    /* an inner archive is listed: the first outcome of its
                                      entries' run (inside = its chain); filePath = the folder its
                                      entries go to, below the target; number = its level (1:
                                      directly inside the archive given) */
    UZ_OUT_NOT_LISTED_INSIDE = 118, /* a file whose content is an archive (inside = its chain) was
                                      not listed inside: number = a UZ_NEST_ reason */
    UZ_OUT_TOO_LARGE = 119         /* not decoded, nothing listed: number = a UZ_LARGE_ reason,
                                      number2 = the bytes of memory it needs (MEMORY), the bytes of
                                      its header (HEADER) or the count or size declared (DECLARED);
                                      detail = what is too large, for people */
};

/* Why an archive was not decoded (UZ_OUT_TOO_LARGE number). */
enum {
    UZ_LARGE_MEMORY = 1,   /* decoding it needs more memory than DecodeMemory */
    UZ_LARGE_HEADER = 2,   /* its header is too large to hold in memory */
    UZ_LARGE_DECLARED = 3  /* its headers declare counts or sizes no archive of its length holds */
};

/* Why an inner archive was not listed (UZ_OUT_NOT_LISTED_INSIDE number). */
enum {
    UZ_NEST_DEPTH = 1,      /* it lies deeper than NestedDepth (a note: as asked) */
    UZ_NEST_BUDGET = 2,     /* its bytes would pass what is left of the NestedBudget */
    UZ_NEST_ITSELF = 3,     /* same size and CRC-32 as an archive it lies in: it holds itself */
    UZ_NEST_NAME_TAKEN = 4, /* its folder's name (the file's name and "!") is taken */
    UZ_NEST_UNREADABLE = 5  /* its bytes could not be held (memory or the target's file system) */
};

/* An archive's format (UZ_OUT_FORMAT number). Zip is read by our own reader,
   the others through libarchive; UZ_FORMAT_RAW is a single compressed file. */
enum UzArchiveFormat {
    UZ_FORMAT_ZIP = 1, UZ_FORMAT_7Z = 2, UZ_FORMAT_RAR = 3, UZ_FORMAT_RAR5 = 4,
    UZ_FORMAT_TAR = 5, UZ_FORMAT_ISO9660 = 6, UZ_FORMAT_CAB = 7, UZ_FORMAT_LHA = 8,
    UZ_FORMAT_XAR = 9, UZ_FORMAT_CPIO = 10, UZ_FORMAT_AR = 11, UZ_FORMAT_RAW = 12
};
/* The compression around an archive or single file (UZ_OUT_FORMAT number2). */
enum UzArchiveFilter {
    UZ_FILTER_NONE = 0, UZ_FILTER_GZIP = 1, UZ_FILTER_BZIP2 = 2, UZ_FILTER_XZ = 3,
    UZ_FILTER_ZSTD = 4, UZ_FILTER_LZ4 = 5, UZ_FILTER_LZIP = 6, UZ_FILTER_LZMA = 7,
    UZ_FILTER_COMPRESS = 8
};

/* How the names encoding of an archive was chosen (UZ_OUT_NAMES_ENCODING). */
enum { UZ_NAMES_DETECTED = 1, UZ_NAMES_LANGUAGE = 2, UZ_NAMES_CHOSEN = 3 };

typedef struct UzOutcome {
    int32_t kind;             /* a UzOutcomeKind */
    int64_t index;            /* the entry's place in the directory, -1 for the archive */
    const char *rawName;      /* the entry's name as the archive holds it (not terminated) */
    uint32_t rawNameLength;   /* bytes at rawName; 0 for the archive */
    const char *name;         /* the name as decoded, zero-terminated ("" for the archive) */
    int64_t number;           /* see the kind */
    int64_t number2;          /* see the kind */
    const char *detail;       /* zero-terminated, for people (may be ""); never to be parsed */
    /* The file an entry became (UZ_OUT_EXTRACTED, UZ_OUT_UNSAFE_CLEANED or
       UZ_OUT_SIZES_DISAGREE of a file entry that was written, not tested):
       its path below the target folder as created, "/" between levels (not
       terminated; null and 0 otherwise), its size as written and its
       modification time as set, seconds since 1970 UTC: what a stat of the
       file reads while nothing else changes it. fileSize is -1 when the
       library cannot vouch for them (a time the file system may not hold);
       the file is then to be asked. */
    const char *filePath;
    uint32_t filePathLength;
    int64_t fileSize;
    int64_t fileTime;
    /* The outcome of an entry or fact of an inner archive (NestedDepth):
       the chain of inner archives it lies in, each a path inside the one
       before, joined by "!/" ("deploy/site.war!/WEB-INF/lib/app.jar"; not
       terminated); null and 0 for the archive given. filePath is then below
       the target folder of the archive given. */
    const char *inside;
    uint32_t insideLength;
} UzOutcome;

/* The outcome is valid only during the call. */
typedef void (*UzOutcomeCallback)(const UzOutcome *outcome);

/* The callback record. Null callbacks are skipped (a null replace callback
   answers UZ_REPLACE_NO, a null password callback refuses). */
typedef struct USERFUNCTIONS {
    UzPrintCallback print;
    UzSoundCallback sound;
    UzReplaceCallback replace;
    UzPasswordCallback password;
    UzMessageCallback SendApplicationMessage;
    UzServiceCallback ServCallBk;
    uint64_t TotalSizeComp;  /* filled by the library */
    uint64_t TotalSize;
    uint64_t CompFactor;
    uint64_t NumMembers;
    uint16_t cchComment;     /* 1 when the archive has a comment */
    /* Beyond the Info-ZIP set: every outcome as a value (may be null). */
    UzOutcomeCallback outcome;
} USERFUNCTIONS;

/* The version record, 64 bytes. */
typedef struct UzpVer2 {
    uint32_t structlen;      /* preset to sizeof(UzpVer2) by the caller */
    uint32_t flag;           /* bit 0: a beta build */
    char betalevel[10];
    char date[20];
    char zlib_version[10];   /* here: the libzip version */
    unsigned char unzip[4];  /* major, minor, patch level, spare */
    unsigned char zipinfo[4];
    unsigned char os2dll[4];
    unsigned char windll[4];
} UzpVer2;

/* Lists (ListOnly) or extracts the archive lpszZipFN. Include and exclude
   names are matched against entry paths with "*" and "?" wildcards; only the
   first count names are read; an include count of 0 means every entry.
   Returns a UZ_ result code. */
UNZIP32_API int Wiz_SingleEntryUnzip(int ifnc, char **ifnv, int xfnc, char **xfnv,
                                     DCL *options, USERFUNCTIONS *callbacks);

/* Fills the version record when its structlen is at least 64. */
UNZIP32_API void UzpVersion2(UzpVer2 *version);

/* Names the archive a StoreNothing extraction will likely open next: its
   plain entries are read and checked meanwhile on a thread of the library's
   own. Only a hint: the results are used only for that very file,
   unchanged, and only by a StoreNothing extraction. NULL or "" ends what
   is under way. */
UNZIP32_API void Wiz_CheckAhead(const char *zipfn);

typedef int (*WizSingleEntryUnzipFn)(int, char **, int, char **, DCL *, USERFUNCTIONS *);
typedef void (*UzpVersion2Fn)(UzpVer2 *);
typedef void (*WizCheckAheadFn)(const char *);

#ifdef __cplusplus
}
#endif

#endif
