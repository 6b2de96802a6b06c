#pragma once
// One call of Wiz_SingleEntryUnzip: reads the archive's structure itself
// (ZipDirectory), walks its entries in directory order, lists or extracts
// them, and turns what happened into one result code. libzip is opened
// only for what it does best (encryption, bzip2), on a clean directory we
// write for it, so that nothing odd elsewhere in the archive can make it
// refuse the whole file. An archive of any other format is read through
// libarchive (ArchiveReader) into the same target (ExtractArchive.cpp).

#include "../unzip32.h"
#include "ArchiveView.h"
#include "EntryCheck.h"
#include "EntryPath.h"
#include "InnerArchive.h"
#include "ReadAhead.h"
#include "TargetTree.h"
#include "ViewStream.h"
#include "ZipDirectory.h"

#include <zip.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EntryStream;
class ArchiveReader;
class OtherEntries;
struct OtherHeader;
struct ArchiveVolumes;
struct SevenZipJudgement;

// The method's name as unzip lists it ("Deflated", "BZip2", "Unk:12").
std::string methodName(int32_t method);

class ExtractRun {
public:
    ExtractRun(const DCL &options, USERFUNCTIONS *callbacks, std::vector<std::string> includes,
               std::vector<std::string> excludes);
    ~ExtractRun();
    ExtractRun(const ExtractRun &) = delete;
    ExtractRun &operator=(const ExtractRun &) = delete;
    int run();

private:
    // Where one file entry goes and what is open for it while it is written.
    struct Target {
        std::vector<std::string> rewritten;        // parts, when the options change them
        const std::vector<std::string> *parts = nullptr;
        std::string relative;                      // below the target folder
        std::string path;                          // shown in messages
        uint64_t size = 0;                         // bytes the file holds once written
        int folderFd = -1;
        int outFd = -1;
        bool exists = false;                       // something was there already
        const char *leaf() const { return parts->back().c_str(); }
    };

    int openArchive();
    // The zip reader's own reading of the file; kNoZip when it finds none.
    int readZip();
    static constexpr int kNoZip = -1;
    // An archive of another format (ExtractArchive.cpp): false when
    // libarchive does not recognise it either, else rc is the result.
    bool runOtherFormat(int &rc);
    // Whether an entry's data is read, by its header alone (also asked by
    // the worker reading the entries along).
    bool readsOtherData(const OtherHeader &h) const;
    void otherEntry(OtherEntries &entries, const OtherHeader &h, size_t index);
    // A folder entry of either reader: made in the target (when folders are
    // kept), and said.
    void folderEntry(const CleanPath &clean, const std::string &shown, size_t index);
    // data: the entry's own, else `text` (a symbolic link's target).
    void writeOtherFile(OtherEntries &entries, bool data, const char *text, const CleanPath &clean,
                        const std::string &shown, const zip_stat_t &st);
    void linkEntry(const CleanPath &clean, const std::string &shown, const char *linkTarget, const zip_stat_t &st);
    // Reading stopped after entriesRead entries: cut short (a part
    // missing), or damaged (`why`).
    void archiveCut(const std::string &why, size_t entriesRead, bool cut, const ArchiveVolumes &volumes);
    void entriesPastDamage(size_t first, const ArchiveVolumes &volumes);
    // Not decoded: it would take more memory than allowed, or its headers
    // declare what it cannot hold.
    void tooLarge(const SevenZipJudgement &why);
    uint64_t decodeMemory() const
    {
        return uint64_t(m_options.DecodeMemory > 0 ? m_options.DecodeMemory : UZ_DECODE_MEMORY);
    }
    void warnAboutStructure();
    zip_t *libzip();  // opened on first use; null when libzip cannot read it
    zip_stat_t statOf(size_t index) const;
    bool selected(const std::string &path) const;
    bool askToContinue(const std::string &path);
    // What every entry goes through first, zip or not: marks it current,
    // leaves it if not selected or the caller stops, and counts it into the
    // callbacks. True when it is to be listed or extracted.
    bool beginEntry(size_t index, const std::string &shown, bool droppedUnsafe, const zip_stat_t &st);
    void listEntry(const zip_stat_t &st, const std::string &path, bool folder);
    void handleEntry(size_t index);
    void extractFile(size_t index, const zip_stat_t &st, const CleanPath &clean, const std::string &shown);
    // The result of an entry read ahead; false when it is to be read here.
    bool takeChecked(size_t index, ReadAhead::Result &checked);
    void dropCheckers();
    void writeFile(size_t index, const zip_stat_t &entry, const zip_stat_t &st, const CleanPath &clean,
                   const std::string &shown);
    void chooseTarget(const CleanPath &clean, Target &t) const;
    bool createTarget(Target &t, const zip_stat_t &st);
    bool recreateTarget(Target &t);
    void notCreated(const std::string &path, int error);
    bool checkedCopy(size_t index, EntryStream *&stream, std::unique_ptr<EntryStream> &owned, Target &t,
                     const zip_stat_t &st, const std::string &password, std::string &error, bool &diskFull);
    bool keepOrDiscard(Target &t, const zip_stat_t &st, bool ok, std::string &error, bool &diskFull);
    void reportWritten(size_t index, const zip_stat_t &st, const Target &t, const std::string &shown);
    bool finishFile(size_t index, const zip_stat_t &st, Target &t, const std::string &shown, bool ok,
                    std::string &error, bool diskFull);

    // Archives within archives (ExtractNested.cpp). Nothing of this runs
    // when NestedDepth is 0: m_shared stays null.
    bool nesting() const { return m_shared != nullptr; }
    // An entry of an inner archive whose declared size passes what is left
    // of the budget: said, not read (false). Else its size is charged.
    bool withinBudget(const zip_stat_t &st);
    // A zip's file entry read ahead that passed every check: listed inside
    // (read again) when the reading did not look at its first bytes.
    void archiveAhead(size_t index, const zip_stat_t &entry, const zip_stat_t &st, const Target &t,
                      const ReadAhead::Result &checked);
    // A zip's file entry that passed every check: read again, and listed
    // inside when its content is an archive.
    void lookInsideZipEntry(size_t index, const zip_stat_t &entry, const zip_stat_t &st, const Target &t,
                            const std::string &password);
    std::unique_ptr<EntryStream> reopenEntry(size_t index, const zip_stat_t &entry, const zip_stat_t &st,
                                             const std::string &password);
    // A file that passed and whose bytes are held: its entries listed by a
    // run of their own into the folder named after it with "!".
    void listInside(const Target &t, InnerBytes &bytes);
    // Why a file whose content is an archive was not listed inside.
    void notListedInside(const std::string &relative, int reason);
    void afterArchiveContent(const Target &t, InnerBytes *bytes);
    // What looks at a file's content as it is read; crc: what its bytes
    // are checked against, when known.
    std::unique_ptr<ContentLook> lookAtContent(uint64_t declared, const uint32_t *crc) const;
    std::string chainOf(const std::string &relative) const;
    void innerOutcome(UzOutcome &o);
    // Whether a file at these parts would lie in a folder an inner archive
    // was listed into: its rows would pass for the inner archive's.
    bool intoInnerFolder(const std::vector<std::string> &parts) const;

    // Entries of an inner zip whose data repeats an earlier entry's byte for
    // byte, as the copies of a bomb do (ExtractRepeats.cpp): decoding the
    // same bytes by the same method gives the same file, so the earlier
    // entry's passed check stands for them, and the last inner archive's
    // held bytes are listed again instead of decoded again.
    struct PassedData {
        uint64_t dataOffset = 0;
        bool archive = false;
    };
    struct DataKey {
        int32_t method;
        uint64_t compSize, size;
        uint32_t crc;
        bool operator==(const DataKey &o) const
        {
            return method == o.method && compSize == o.compSize && size == o.size && crc == o.crc;
        }
    };
    struct DataKeyHash {
        size_t operator()(const DataKey &k) const;
    };
    static DataKey dataKeyOf(const zip_stat_t &st)
    {
        return DataKey{int32_t(st.comp_method), st.comp_size, st.size, st.crc};
    }
    // Whether an entry's data may stand for, or be stood for by, another's.
    bool repeatable(size_t index, const zip_stat_t &entry, const zip_stat_t &st) const;
    // True when the entry was taken as a repeat (written and said, or
    // refused as any file could be); false: it is read as usual.
    bool writeRepeat(size_t index, const zip_stat_t &entry, const zip_stat_t &st, Target &t,
                     const std::string &shown);
    void rememberPassed(size_t index, const zip_stat_t &entry, const zip_stat_t &st, ContentLook *look);
    bool sameData(uint64_t offsetA, uint64_t offsetB, uint64_t size);
    // A stored entry whose data is shorter than its declared size.
    static bool storedSizesDiffer(const zip_stat_t &st);
    // Removes the file this entry just created (outFd open), if any.
    static void discardNew(int folderFd, const char *leaf, int &outFd);
    bool mayReplace(int folderFd, const std::string &leaf, const std::string &target, const zip_stat_t &st,
                    bool &exists);
    std::unique_ptr<EntryStream> openEntry(size_t index, const zip_stat_t &entry, const zip_stat_t &st,
                                           const std::string &shown, std::string &password);
    std::unique_ptr<EntryStream> openEncrypted(size_t index, const std::string &shown, std::string &password);
    // Reads the entry through the check into its file (outFd < 0: only
    // checked). stored: bytes its file holds (with the line-end conversion
    // not what the entry gave).
    CheckVerdict copyEntry(EntryStream &stream, EntryCheck &check, int outFd, const zip_stat_t &st, uint64_t &stored,
                           std::string &error, bool &diskFull);
    // Writes one chunk of a file; every few MiB (sinceCheck) it makes sure
    // the free-space reserve still holds.
    bool storeChunk(int outFd, const char *data, size_t size, uint64_t &sinceCheck, std::string &error,
                    bool &diskFull);
    bool isAe2(const zip_stat_t &st) const;
    bool isSymlink(size_t index) const;
    // What happened, as a value (ExtractReport.cpp): index -1 for the
    // archive, else the entry, whose stored name and text go with it.
    // A written file's outcome also says where it went, its size and time.
    void outcome(int32_t kind, int64_t index, int64_t number = 0, int64_t number2 = 0, const char *detail = "",
                 const Target *file = nullptr);
    // The one outcome of an entry that was written: plain, or with its name
    // cleaned, or at the size it holds; file: what it became, if a file.
    void writtenOutcome(size_t index, int32_t plainKind, const Target *file = nullptr);
    // A file that could not be kept, by why: the free-space reserve, a
    // system call that failed with m_writeErrno, or its data.
    void failedOutcome(size_t index, bool diskFull);
    // A file whose data or writing failed: said, the run's state marked by
    // why, and its outcome given.
    void notKept(size_t index, const std::string &shown, const Target &t, const std::string &error, bool diskFull);
    void say(const std::string &text);
    bool saying() const;  // say() would print
    void problem(const std::string &text);
    void libzipProblem(const std::string &shown, int zipError);
    int resultCode() const;

    DCL m_options;
    USERFUNCTIONS *m_callbacks;
    std::vector<std::string> m_includes;
    std::vector<std::string> m_excludes;
    std::string m_archive;
    int m_fd = -1;              // the archive, read through m_view
    uint64_t m_fileSize = 0;
    ArchiveView m_view;         // outlives m_zip, which reads through it
    ZipDirectory m_dir;
    ViewReader m_reader;
    // Reading ahead when nothing is stored: the entries read while the
    // archive before was extracted, or else the small ones read along; and
    // the large ones from where the first stops, by several workers.
    std::shared_ptr<ReadAhead> m_ahead;
    std::unique_ptr<ReadAhead> m_workers;
    std::unique_ptr<class FileFinisher> m_finisher;  // sets times and closes when nothing is stored
    zip_t *m_zip = nullptr;
    bool m_zipTried = false;
    TargetTree m_tree;
    std::string m_lastPassword;   // tried first on the next encrypted entry
    bool m_replaceAll = false;
    bool m_replaceNone = false;

    uint64_t m_matched = 0;
    uint64_t m_written = 0;
    bool m_warned = false;
    bool m_passwordSkipped = false;
    bool m_damaged = false;
    bool m_severe = false;
    bool m_diskFull = false;
    bool m_stopped = false;
    // Of the entry under way.
    int64_t m_current = -1;          // its index
    bool m_cleaned = false;          // unsafe parts were dropped from its name
    bool m_sizesDisagree = false;    // stored, shorter than it declares
    int m_writeErrno = 0;            // creating, sizing or closing its file failed
    // An archive of another format: its entry under way, and the files
    // extracted (for the hard links that name them).
    bool m_otherFormat = false;
    std::string m_otherRaw;
    std::string m_otherName;
    std::unordered_set<std::string> m_extractedFiles;
    // Archives within archives: where this run stands (null: the archive
    // given), and what every run of the archive given shares.
    const NestLevel *m_nest = nullptr;
    NestShared *m_shared = nullptr;
    std::unique_ptr<NestShared> m_ownShared;
    std::string m_outcomePath;  // an inner run's file path below the first target
    // The folders this run listed inner archives into ("deploy/site.war!").
    std::unordered_set<std::string> m_innerFolders;
    // Data that passed its check in this inner run, by method, sizes and
    // CRC-32 (the first entry of each), and the bytes of the last inner
    // archive among them with where its data lies.
    std::unordered_map<DataKey, PassedData, DataKeyHash> m_passedData;
    std::unique_ptr<InnerBytes> m_lastHeld;
    uint64_t m_lastHeldOffset = 0;
    // A zip entry being copied with nesting on: its first bytes are looked
    // at, and when they start an archive every byte is held as it passes.
    std::unique_ptr<ContentLook> m_look;
};
