/*
 * Drives the unzip library for one archive at a time. Options sit in d->m_options; Directory runs
 * the library in list-only mode, and AddDirectoryEntry collects the entries it reports, each
 * starting out selected. The one-based accessors read those entries and setFileSelected changes
 * them. Unzip then hands the library the selected names, or an empty list meaning all of them. The
 * Raise* methods pass the library's callbacks on to the events object, and setZipFile clears the
 * entries, so Directory has to run again after each change of archive.
 */
#include "cUnzip.h"

#include "ErrorReport.h"
#include "cUnzip_p.h"
#include "mUnzip.h"
#include "mUnzip_p.h"

#include <QStringList>

#include <cstring>

namespace {

// A one-character string holding only NUL counts as empty, the same as a zero-length one. This
// covers entry names and folders that arrive as a bare terminator.
bool isEmptyText(const QString &text)
{
    return text.isEmpty() || (text.size() == 1 && text.at(0) == QChar(0));
}

// Option switches are stored as 1 and 0 and read back as "not 0".
int32_t flag(bool bState)
{
    return bState ? 1 : 0;
}

} // namespace

// An empty folder returns the name untouched, backslashes included. Otherwise both parts are
// joined with '/' and every backslash becomes '/': folder "a\b" and name "c.txt" give "a/b/c.txt".
QString JoinEntryPath(const QString &folder, const QString &name)
{
    if (isEmptyText(folder))
        return name;
    QString joined = folder + QLatin1Char('/') + name;
    joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return joined;
}

cUnzip::cUnzip() : d(std::make_unique<cUnzipPrivate>()) {}

cUnzip::~cUnzip() = default;

void cUnzip::setEvents(cUnzipEvents *events) { d->m_events = events; }
cUnzipEvents *cUnzip::events() const { return d->m_events; }
int32_t cUnzip::lastResult() const { return d->m_lastResult; }

bool cUnzip::ExtractOnlyNewer() const { return d->m_options.ExtractOnlyNewer != 0; }
void cUnzip::setExtractOnlyNewer(bool bState) { d->m_options.ExtractOnlyNewer = flag(bState); }
bool cUnzip::SpaceToUnderScore() const { return d->m_options.SpaceToUnderscore != 0; }
void cUnzip::setSpaceToUnderScore(bool bState) { d->m_options.SpaceToUnderscore = flag(bState); }
bool cUnzip::PromptToOverwrite() const { return d->m_options.PromptToOverwrite != 0; }
void cUnzip::setPromptToOverwrite(bool bState) { d->m_options.PromptToOverwrite = flag(bState); }
int32_t cUnzip::MessageLevel() const { return d->m_options.MessageLevel; }
void cUnzip::setMessageLevel(int32_t eLevel) { d->m_options.MessageLevel = eLevel; }
bool cUnzip::TestZip() const { return d->m_options.TestOnly != 0; }
void cUnzip::setTestZip(bool bState) { d->m_options.TestOnly = flag(bState); }
bool cUnzip::UseFolderNames() const { return d->m_options.UseFolderNames != 0; }
void cUnzip::setUseFolderNames(bool bState) { d->m_options.UseFolderNames = flag(bState); }
bool cUnzip::StoreNothing() const { return d->m_options.StoreNothing != 0; }
void cUnzip::setStoreNothing(bool bState) { d->m_options.StoreNothing = flag(bState); }
QString cUnzip::NamesEncoding() const { return d->m_namesEncoding; }
void cUnzip::setNamesEncoding(const QString &sEncoding) { d->m_namesEncoding = sEncoding; }
int32_t cUnzip::NestedDepth() const { return d->m_options.NestedDepth; }
// A negative depth is stored as 0.
void cUnzip::setNestedDepth(int32_t lDepth) { d->m_options.NestedDepth = lDepth < 0 ? 0 : lDepth; }
void cUnzip::setNextZipFile(const QString &sFile) { HintNextArchive(sFile); }
bool cUnzip::OverwriteExisting() const { return d->m_options.OverwriteAll != 0; }
void cUnzip::setOverwriteExisting(bool bState) { d->m_options.OverwriteAll = flag(bState); }
bool cUnzip::ConvertCRToCRLF() const { return d->m_options.ConvertCRToCRLF != 0; }
void cUnzip::setConvertCRToCRLF(bool bState) { d->m_options.ConvertCRToCRLF = flag(bState); }
bool cUnzip::CaseSensitiveFileNames() const { return d->m_options.CaseSensitive != 0; }
void cUnzip::setCaseSensitiveFileNames(bool bState) { d->m_options.CaseSensitive = flag(bState); }

int32_t cUnzip::FileCount() const
{
    return int32_t(d->m_entries.size());
}

// Indexes run from 1 to FileCount(). 0, negative values and anything past the end throw "Subscript
// out of range", and every per-entry accessor below goes through this check.
const DirectoryEntry &cUnzip::entry(int32_t lIndex) const
{
    if (lIndex < 1 || lIndex > d->m_entries.size())
        throw RuntimeError(QStringLiteral("Subscript out of range"));
    return d->m_entries.at(lIndex - 1);
}

QString cUnzip::Filename(int32_t lIndex) const { return entry(lIndex).fileName; }
QString cUnzip::FileDirectory(int32_t lIndex) const { return entry(lIndex).folder; }
int32_t cUnzip::FileSize(int32_t lIndex) const { return entry(lIndex).size; }

// The product is formed in 64 bits so the multiplication itself cannot overflow, and it throws if
// the product does not fit in int32. For size 1000 and factor 40, 40000 / 100 gives 400; a product
// of -150 gives -1.
int32_t cUnzip::FilePackedSize(int32_t lIndex) const
{
    const DirectoryEntry &e = entry(lIndex);
    const qint64 product = qint64(e.size) * qint64(e.compressionFactor);
    if (product > INT32_MAX || product < INT32_MIN)
        throw RuntimeError(QStringLiteral("Overflow"));
    return int32_t(product / 100);  // C++ division truncates toward zero
}

int32_t cUnzip::FileCompressionRatio(int32_t lIndex) const { return entry(lIndex).compressionFactor; }
QDateTime cUnzip::FileDate(int32_t lIndex) const { return entry(lIndex).date; }
uint32_t cUnzip::FileCRC(int32_t lIndex) const { return entry(lIndex).crc; }
QString cUnzip::FileCompressionMethod(int32_t lIndex) const { return entry(lIndex).method; }
bool cUnzip::FileEncrypted(int32_t lIndex) const { return entry(lIndex).encrypted; }
bool cUnzip::FileSelected(int32_t lIndex) const { return entry(lIndex).selected; }

void cUnzip::setFileSelected(int32_t lIndex, bool bState)
{
    // entry() is called only for its range check, so a bad index throws before the write through
    // the non-const list.
    entry(lIndex);  // the index check
    d->m_entries[lIndex - 1].selected = bState;
}

// The byte copies live in d so that the pointers placed in m_options stay valid for the whole run.
// The extract folder is empty and ListOnly is set. The run's result is not stored in m_lastResult,
// and 0 is always returned.
int32_t cUnzip::Directory()
{
    d->m_libZipFile = toLibraryText(d->m_zipFile);
    d->m_libUnzipFolder = QByteArray("");  // no target folder for a listing
    d->m_options.lpszZipFN = d->m_libZipFile.constData();
    d->m_options.lpszExtractDir = d->m_libUnzipFolder.constData();
    d->m_libNamesEncoding = d->m_namesEncoding.toLatin1();
    d->m_options.lpszNamesEncoding = d->m_libNamesEncoding.constData();
    d->m_options.ListOnly = 1;
    RunUnzipLibrary(this, d->m_options, 0, QStringList(), 0, QStringList());
    return 0;
}

// An unset archive returns false without calling the library.
bool cUnzip::Unzip()
{
    if (d->m_zipFile.isEmpty())
        return false;
    try {
        QStringList names;
        for (const DirectoryEntry &e : std::as_const(d->m_entries)) {
            if (e.selected)
                names.append(JoinEntryPath(e.folder, e.fileName));
        }
        // Every entry selected (or none listed): an empty list means all.
        if (names.size() == d->m_entries.size())
            names.clear();
        d->m_libZipFile = toLibraryText(d->m_zipFile);
        d->m_libUnzipFolder = toLibraryText(d->m_unzipFolder);
        d->m_options.lpszZipFN = d->m_libZipFile.constData();
        d->m_options.ListOnly = 0;
        d->m_options.lpszExtractDir = d->m_libUnzipFolder.constData();
        d->m_libNamesEncoding = d->m_namesEncoding.toLatin1();
        d->m_options.lpszNamesEncoding = d->m_libNamesEncoding.constData();
        d->m_lastResult = RunUnzipLibrary(this, d->m_options, int32_t(names.size()), names, 0, QStringList());
        // 0 is success and 1 success with warnings (e.g. skipped entries);
        // every other code, and the driver's -1, is a failure.
        return d->m_lastResult == 0 || d->m_lastResult == 1;
    } catch (...) {
        // Any exception becomes false, and m_lastResult keeps the value it had before this call.
        return false;
    }
}

QString cUnzip::UnzipFolder() const { return d->m_unzipFolder; }
void cUnzip::setUnzipFolder(const QString &sFolder) { d->m_unzipFolder = sFolder; }
QString cUnzip::ZipFile() const { return d->m_zipFile; }

// With the entries cleared, every indexed accessor throws until Directory lists the new archive.
void cUnzip::setZipFile(const QString &sFIle)
{
    d->m_zipFile = sFIle;
    d->m_entries.clear();
}

// structlen tells the library the record's size, and the text fields are prefilled with spaces.
// dDate is never set. betalevel is read as 10 characters: a NUL at position 1 or later cuts the
// text there and pads it back to 10, so "b" followed by NULs gives "b" and nine spaces; with no
// NUL, or one at position 0, the 10 raw characters are kept.
void cUnzip::GetVersion(int32_t &lMajor, int32_t &lMinor, int32_t &lRevision, QDateTime &dDate,
                        QString &sExtraInfo)
{
    Q_UNUSED(dDate);
    UzpVer2 record{};
    record.structlen = sizeof(UzpVer2);
    std::memset(record.betalevel, ' ', 9);
    std::memset(record.date, ' ', 19);
    std::memset(record.zlib_version, ' ', 9);
    if (!UnzipLibraryVersion(record))
        throw RuntimeError(QStringLiteral("Can't find DLL entry point UzpVersion2 in %1")
                               .arg(unzipLibraryPath()));
    const QString beta = QString::fromLatin1(record.betalevel, 10);
    const qsizetype nul = beta.indexOf(QChar(0));
    sExtraInfo = nul >= 1 ? beta.left(nul).leftJustified(10, QLatin1Char(' ')) : beta;
    lMajor = record.windll[0];
    lMinor = record.windll[1];
    lRevision = record.windll[2];
}

// An empty or NUL-only name adds nothing. Each added entry starts selected, so an Unzip with no
// selection changed sends the empty list that means every entry.
void cUnzipPrivate::AddDirectoryEntry(const QString &fileName, const QString &folder,
                                      const QDateTime &date, int32_t size, uint32_t crc, bool encrypted,
                                      int32_t compressionFactor, const QString &method)
{
    if (isEmptyText(fileName))
        return;
    DirectoryEntry e;
    e.fileName = fileName;
    e.folder = folder;
    e.size = size;
    e.compressionFactor = compressionFactor;
    e.method = method;
    e.date = date;
    e.crc = crc;
    e.encrypted = encrypted;
    e.selected = true;
    m_entries.append(e);
}

// With no events object set, each Raise* call does nothing, and reference arguments such as
// response, cancel and password keep the values the caller passed in.
void cUnzipPrivate::RaiseOverwritePrompt(const QString &path, int32_t &response)
{
    if (m_events)
        m_events->OverwritePrompt(path, response);
}

void cUnzipPrivate::RaiseProgress(const QString &text)
{
    if (m_events)
        m_events->Progress(1, text);
}

void cUnzipPrivate::RaiseOutcome(const UnzipOutcome &outcome)
{
    if (m_events)
        m_events->Outcome(outcome);
}

void cUnzipPrivate::RaiseCancel(const QString &text, bool &cancel)
{
    if (m_events)
        m_events->Cancel(text, cancel);
}

void cUnzipPrivate::RaisePasswordRequest(QString &password, bool &cancel)
{
    if (m_events)
        m_events->PasswordRequest(password, cancel);
}
