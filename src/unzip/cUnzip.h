#pragma once
// One zip archive as the rest of the program sees it: its path, the target
// folder, option switches, the listed entries, the operations Unzip and
// Directory, and four events raised synchronously during a run.
// Everything above this class stays ignorant of libzip and of the unzip32
// library: the work is done by the library through the driver (mUnzip).
// What only the driver needs (the library's option record, the calls that
// record entries and raise events) lives in cUnzip_p.h.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

// The owner's side of the events. By-reference values come back to the
// object before it continues.
class cUnzipEvents {
public:
    virtual ~cUnzipEvents() = default;
    virtual void Cancel(const QString &sMsg, bool &bCancel) { (void)sMsg; (void)bCancel; }
    virtual void OverwritePrompt(const QString &sFile, int32_t &eResponse) { (void)sFile; (void)eResponse; }
    virtual void PasswordRequest(QString &sPassword, bool &bCancel) { (void)sPassword; (void)bCancel; }
    virtual void Progress(int32_t lCount, const QString &sMsg) { (void)lCount; (void)sMsg; }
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
