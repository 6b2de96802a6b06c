#pragma once
// One zip archive as the rest of the program sees it: its path, the target
// folder, option switches, the listed entries, the operations Unzip and
// Directory, and four events raised synchronously during a run.
// Everything above this class stays ignorant of libzip and of the unzip32
// library: the work is done by the library through the driver (mUnzip).
// What only the driver needs (the library's option record, the calls that
// record entries and raise events) lives in cUnzip_p.h.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

// What the library did with one entry, or found about the archive, as a
// value: raised once for every entry an extraction reaches and once for
// each fact about the archive. The kinds and their numbers are the
// library's own (see the driver).
struct UnzipOutcome {
    enum class Kind : int32_t {
        // An entry's; index is its place in the archive's directory.
        Extracted = 1,       // written (created empty when nothing is stored)
        Folder = 2,          // a folder, created
        BadData = 3,         // failed its CRC or length check, or damaged data
        Encrypted = 4,       // skipped: no, refused or wrong password
        Method = 5,          // a compression method we cannot decode; number = it, detail = its name
        CryptMethod = 6,     // an encryption method we cannot decode; number = it
        UnsafeCleaned = 7,   // written under its name with unsafe parts dropped
        UnsafeSkipped = 8,   // no usable name left: not written
        Overlap = 9,         // shares its data with another entry: not written
        Missing = 10,        // its data is not in this file
        NotWritten = 11,     // could not be created or written; number = errno
        DiskReserve = 12,    // skipped to keep the free-space reserve
        SizesDisagree = 13,  // stored, declares number bytes, holds number2: written at what it holds
        NotSelected = 14,    // left out by the include or exclude names
        KeptExisting = 15,   // a file was there and is kept
        SpecialFile = 16,    // a device, FIFO or socket: not created
        OverBudget = 17,     // inside an inner archive, not read: the byte budget is spent
        // The archive's; index is -1.
        NotZip = 100,
        CannotOpen = 101,           // number = errno
        Unreadable = 102,           // detail says why
        EndDamaged = 103,
        Prepended = 104,            // number = bytes in front
        MultiDisk = 105,
        Truncated = 106,            // number = entries recovered from local headers
        DirectoryUnreadable = 107,  // number = entries recovered from local headers
        CountDisagrees = 108,       // number = entries the end record counts, number2 = entries read
        Stopped = 109,
        NamesEncoding = 110,        // detail = the encoding's name; number = how it was chosen
        TargetUnusable = 111,       // number = errno
        Format = 112,               // number = a UzArchiveFormat, number2 = a UzArchiveFilter
        NoChecksum = 113,           // the format checks no data: read whole, not verified (a note)
        NamesEncrypted = 114,       // the names are encrypted: nothing listed
        VolumeMissing = 115,        // detail = the missing part's file name
        LaterVolume = 116,          // read with its first part, detail = that part's path (a note)
        InnerArchive = 117,         // an inner archive is listed (inside = its chain); filePath =
                                    // the folder its files went to; number = its level
        NotListedInside = 118,      // an inner archive (inside) not listed; number = a NestReason
        TooLarge = 119,             // not decoded: number = a LargeReason, number2 = how much;
                                    // detail says what is too large
    };
    // Why an archive was not decoded (TooLarge's number).
    enum LargeReason { LargeMemory = 1, LargeHeader = 2, LargeDeclared = 3 };
    // Why an inner archive was not listed (NotListedInside's number).
    enum NestReason { NestDepth = 1, NestBudget = 2, NestItself = 3, NestNameTaken = 4, NestUnreadable = 5 };
    // How a names encoding was chosen (NamesEncoding's number).
    enum NamesHow { NamesDetected = 1, NamesLanguage = 2, NamesChosen = 3 };

    Kind kind = Kind::Extracted;
    qint64 index = -1;
    // Valid only while the event is raised: the name as the archive stores
    // it, the name as the library decoded it, and a detail for people.
    QByteArrayView rawName;
    QByteArrayView nameText;
    qint64 number = 0;
    qint64 number2 = 0;
    QByteArrayView detailText;
    // The file a written entry became (Extracted, UnsafeCleaned or
    // SizesDisagree of a file, not when testing): its path below the target
    // folder as the file system names it, "/" between levels, its size and
    // its modification time (seconds since 1970, UTC), as a stat would read
    // them. Empty when the outcome is no file's; fileSize -1 when the
    // library does not vouch for size and time.
    QByteArrayView filePath;
    qint64 fileSize = -1;
    qint64 fileTime = 0;
    // Of an inner archive's entry or fact: the chain of inner archives it
    // lies in, joined by "!/"; empty for the archive given.
    QByteArrayView insideText;

    QString name() const;
    QString inside() const;
    QString detail() const;
};

// The owner's side of the events. By-reference values come back to the
// object before it continues.
class cUnzipEvents {
public:
    virtual ~cUnzipEvents() = default;
    virtual void Cancel(const QString &sMsg, bool &bCancel) { (void)sMsg; (void)bCancel; }
    virtual void OverwritePrompt(const QString &sFile, int32_t &eResponse) { (void)sFile; (void)eResponse; }
    virtual void PasswordRequest(QString &sPassword, bool &bCancel) { (void)sPassword; (void)bCancel; }
    virtual void Progress(int32_t lCount, const QString &sMsg) { (void)lCount; (void)sMsg; }
    // What happened to an entry or the archive; the value lives only during
    // the call.
    virtual void Outcome(const UnzipOutcome &outcome) { (void)outcome; }
};

struct DirectoryEntry {
    QString fileName;     // part after the last separator
    QString folder;       // part before it, native separators; "" at top level
    int32_t size = 0;
    int32_t compressionFactor = 0;
    QString method;
    QDateTime date;
    uint32_t crc = 0;
    bool encrypted = false;
    bool selected = true;
};

// An entry's path for the library's include list: folder + "/" + name, every
// "\" turned into "/"; just the name when the folder is empty or "\0".
QString JoinEntryPath(const QString &folder, const QString &name);

class cUnzipPrivate;

class cUnzip {
public:
    cUnzip();
    ~cUnzip();
    // The library's option record points into the object's own texts.
    cUnzip(const cUnzip &) = delete;
    cUnzip &operator=(const cUnzip &) = delete;

    void setEvents(cUnzipEvents *events);
    cUnzipEvents *events() const;

    bool ExtractOnlyNewer() const;
    void setExtractOnlyNewer(bool bState);
    bool SpaceToUnderScore() const;
    void setSpaceToUnderScore(bool bState);
    bool PromptToOverwrite() const;
    void setPromptToOverwrite(bool bState);
    int32_t MessageLevel() const;
    void setMessageLevel(int32_t eLevel);
    bool TestZip() const;
    void setTestZip(bool bState);
    bool UseFolderNames() const;
    void setUseFolderNames(bool bState);
    bool OverwriteExisting() const;
    void setOverwriteExisting(bool bState);
    bool ConvertCRToCRLF() const;
    void setConvertCRToCRLF(bool bState);
    bool CaseSensitiveFileNames() const;
    void setCaseSensitiveFileNames(bool bState);
    // Every entry is read and checked, its file created at its full size
    // without its data: for callers that only look at what was extracted.
    bool StoreNothing() const;
    void setStoreNothing(bool bState);
    // The archive likely extracted next with StoreNothing: the library
    // reads and checks it meanwhile. Empty: nothing more is coming.
    void setNextZipFile(const QString &sFile);
    // How entry names without the UTF-8 flag are read: "" or "auto" finds
    // out per archive, anything else is an iconv encoding name ("CP866").
    QString NamesEncoding() const;
    void setNamesEncoding(const QString &sEncoding);
    // Archives within archives: how many levels below the archive a file
    // whose content is an archive is listed in turn (0, the default: none).
    int32_t NestedDepth() const;
    void setNestedDepth(int32_t lDepth);

    int32_t FileCount() const;
    // Indexed by lIndex, 1 to FileCount; other indexes throw RuntimeError
    // ("Subscript out of range").
    QString Filename(int32_t lIndex) const;
    QString FileDirectory(int32_t lIndex) const;
    int32_t FileSize(int32_t lIndex) const;
    int32_t FilePackedSize(int32_t lIndex) const;  // throws "Overflow"
    int32_t FileCompressionRatio(int32_t lIndex) const;
    QDateTime FileDate(int32_t lIndex) const;
    uint32_t FileCRC(int32_t lIndex) const;
    QString FileCompressionMethod(int32_t lIndex) const;
    bool FileEncrypted(int32_t lIndex) const;
    bool FileSelected(int32_t lIndex) const;
    void setFileSelected(int32_t lIndex, bool bState);

    int32_t Directory();
    // True when the library reports success (0) or success with warnings (1).
    bool Unzip();

    QString UnzipFolder() const;
    void setUnzipFolder(const QString &sFolder);
    QString ZipFile() const;
    void setZipFile(const QString &sFIle);

    // Throws RuntimeError when the library or its entry point is missing.
    void GetVersion(int32_t &lMajor, int32_t &lMinor, int32_t &lRevision,
                    QDateTime &dDate, QString &sExtraInfo);

    // The result code of the latest library run (or -1 from the driver).
    int32_t lastResult() const;

private:
    friend class cUnzipPrivate;
    const DirectoryEntry &entry(int32_t lIndex) const;

    std::unique_ptr<cUnzipPrivate> d;
};
