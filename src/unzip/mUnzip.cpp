/*
 * Loads the unzip32 library on first use, turns text into and out of its 8-bit form, and hands
 * what the library reports back to the archive object of the run under way. RunUnzipLibrary
 * records that object in g_currentArchive and clears g_passwordRefused, then builds the name lists
 * and the callback record and makes one Wiz_SingleEntryUnzip call. Each callback reads the same
 * globals, does nothing when no archive is set, and catches every exception so none reaches the
 * library. The state is process-wide, so only one run may be under way at a time.
 */
#include "mUnzip.h"

#include "AppPaths.h"
#include "FileNameBytes.h"
#include "cUnzip_p.h"
#include "mUnzip_p.h"

#include <QDateTime>
#include <QDir>
#include <QLibrary>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Set at the start of each run and never cleared, so it still names the latest run's archive
// afterwards.
cUnzip *g_currentArchive = nullptr;
// Once set, the rest of the run's password requests are refused without asking; each run clears
// it.
bool g_passwordRefused = false;

// The side of the current archive object the callbacks talk to.
cUnzipPrivate *current()
{
    return g_currentArchive ? &cUnzipPrivate::of(*g_currentArchive) : nullptr;
}

struct LoadedLibrary {
    std::unique_ptr<QLibrary> library;
    WizSingleEntryUnzipFn unzip = nullptr;
    UzpVersion2Fn version = nullptr;
    WizCheckAheadFn checkAhead = nullptr;
};
LoadedLibrary g_lib;

// Loads once and keeps the QLibrary only after a successful load; a missing symbol leaves its
// pointer null while the library still counts as loaded, so each caller checks its own pointer.
bool loadLibrary()
{
    if (g_lib.library && g_lib.library->isLoaded())
        return true;
    auto library = std::make_unique<QLibrary>(unzipLibraryPath());
    if (!library->load())
        return false;
    g_lib.unzip = reinterpret_cast<WizSingleEntryUnzipFn>(library->resolve("Wiz_SingleEntryUnzip"));
    g_lib.version = reinterpret_cast<UzpVersion2Fn>(library->resolve("UzpVersion2"));
    g_lib.checkAhead = reinterpret_cast<WizCheckAheadFn>(library->resolve("Wiz_CheckAhead"));
    g_lib.library = std::move(library);
    return true;
}

// Bytes up to the first NUL, reading no further than limit.
QString libraryString(const char *text, size_t limit)
{
    if (!text)
        return QString();
    // strnlen stops at limit, so a buffer without a NUL is read no further than limit bytes.
    return fromLibraryText(text, int(strnlen(text, limit)));
}

void toNativeSeparators(QString &text)
{
    ConvertSeparators(text, QStringLiteral("/"), QString(QDir::separator()));
}

} // namespace

QByteArray toLibraryText(const QString &text)
{
#ifdef Q_OS_WIN
    return text.toLocal8Bit();
#else
    // A name that came as bytes which are not UTF-8 goes back as those bytes.
    return encodeFileNameBytes(text);
#endif
}

QString fromLibraryText(const char *text, int size)
{
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(text, size);
#else
    return QString::fromUtf8(text, size);
#endif
}

QString unzipLibraryPath()
{
#if defined(Q_OS_WIN)
    const QString file = QStringLiteral("unzip32.dll");
#elif defined(Q_OS_MACOS)
    const QString file = QStringLiteral("libunzip32.dylib");
#else
    const QString file = QStringLiteral("libunzip32.so");
#endif
    return joinPath(programFolder(), file);
}

bool UnzipLibraryVersion(UzpVer2 &record)
{
    if (!loadLibrary() || !g_lib.version)
        return false;
    g_lib.version(&record);
    return true;
}

void HintNextArchive(const QString &zipFile)
{
    // A library without the entry point simply reads nothing ahead.
    if (!loadLibrary() || !g_lib.checkAhead)
        return;
    const QByteArray text = toLibraryText(zipFile);
    g_lib.checkAhead(text.constData());
}

void resetUnzipLibraryForTesting()
{
    if (g_lib.library)
        g_lib.library->unload();
    // The record is reset after unloading so no function pointer outlives the library, and
    // loadLibrary loads it again.
    g_lib = LoadedLibrary();
}

cUnzip *CurrentArchive()
{
    return g_currentArchive;
}

bool PasswordRefused()
{
    return g_passwordRefused;
}

// The search resumes after the inserted text, so a `put` that contains `find` is not replaced
// again. Example: "a/b/c.txt" with "/" replaced finds separators at 1 and 3; the last gives from =
// 4 and a result of 5.
int32_t ConvertSeparators(QString &text, const QString &find, const QString &put)
{
    int32_t result = 1;
    if (find.isEmpty())
        return result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(find, from);
        if (at < 0)
            break;
        text.replace(at, find.size(), put);
        from = at + put.size();
        result = int32_t(from) + 1;
    }
    return result;
}

void SplitEntryPath(QString &path, QString &folder)
{
    const qsizetype nul = path.indexOf(QChar(0));
    if (nul >= 0)
        path.truncate(nul);
    const QString native(QDir::separator());
    const int32_t r = ConvertSeparators(path, QStringLiteral("/"), native);
    // A result above 1 means a separator was found: r - 2 is its index. For "a/b/c.txt", r = 5, so
    // folder is the first 3 characters, "a\b" on Windows, and path is "c.txt" from index 4.
    if (r > 1) {
        folder = path.left(r - 2);
        path = path.mid(r - 1);
    }
}

int32_t RunUnzipLibrary(cUnzip *archive, DCL &options, int32_t includeCount,
                        const QStringList &includeNames, int32_t excludeCount,
                        const QStringList &excludeNames)
{
    g_currentArchive = archive;

    USERFUNCTIONS callbacks{};
    callbacks.print = OnLibraryPrint;
    callbacks.sound = nullptr;
    callbacks.replace = OnLibraryReplace;
    callbacks.password = OnLibraryPassword;
    callbacks.SendApplicationMessage = OnLibraryMessage;
    callbacks.ServCallBk = OnLibraryService;
    callbacks.outcome = OnLibraryOutcome;

    // Name lists of any length, each closed by an empty name.
    auto buildList = [](int32_t count, const QStringList &names, std::vector<QByteArray> &bytes,
                        std::vector<char *> &pointers) {
        // A count larger than the list is cut to its size; zero or negative passes no names.
        const int32_t used = count > 0 ? int32_t(qMin<qsizetype>(count, names.size())) : 0;
        bytes.reserve(size_t(used) + 1);
        for (int32_t k = 0; k < used; ++k)
            bytes.push_back(toLibraryText(names.at(k)));
        // The empty terminator is always added, so even an empty list hands the library one empty
        // name rather than no array.
        bytes.push_back(QByteArray(""));
        // Pointers are taken only once the byte vector is complete, so no later push_back can move
        // the arrays they point into; both vectors live until the call returns.
        for (QByteArray &b : bytes)
            pointers.push_back(b.data());
        return used;
    };
    std::vector<QByteArray> includeBytes, excludeBytes;
    std::vector<char *> includeList, excludeList;
    const int32_t includes = buildList(includeCount, includeNames, includeBytes, includeList);
    const int32_t excludes = buildList(excludeCount, excludeNames, excludeBytes, excludeList);

    // Cleared before the library is loaded, so a run that returns -1 also leaves PasswordRefused
    // false.
    g_passwordRefused = false;

    if (!loadLibrary() || !g_lib.unzip)
        return -1;
    // The library fills a copy; copying it back hands any field it changed to the caller.
    DCL record = options;
    const int32_t result = g_lib.unzip(includes, includeList.data(), excludes, excludeList.data(),
                                       &record, &callbacks);
    options = record;
    return result;
}

int OnLibraryPrint(const char *text, unsigned long count)
{
    try {
        // Messages of 0 or 1 byte, or of 32000 bytes or more, are dropped.
        if (count > 1 && count < 32000 && text && g_currentArchive) {
            QString message = fromLibraryText(text, int(count));
            toNativeSeparators(message);
            current()->RaiseProgress(message);
        }
    } catch (...) {
    }
    return 0;
}

int OnLibraryReplace(const char *name)
{
    // Stays "keep the existing file" when no archive is set or the handler throws.
    int32_t response = UZ_REPLACE_NO;
    try {
        QString file = libraryString(name, 32801);
        toNativeSeparators(file);
        if (g_currentArchive)
            current()->RaiseOverwritePrompt(file, response);
    } catch (...) {
    }
    return response;
}

int OnLibraryPassword(char *buffer, int bufferSize, const char *, const char *)
{
    if (g_passwordRefused)
        return UZ_PW_REFUSED;
    try {
        QString password;
        bool cancel = false;
        if (g_currentArchive)
            current()->RaisePasswordRequest(password, cancel);
        // Blanks only, at either end.
        qsizetype first = 0;
        qsizetype last = password.size();
        while (first < last && password.at(first) == QLatin1Char(' '))
            ++first;
        while (last > first && password.at(last - 1) == QLatin1Char(' '))
            --last;
        password = password.mid(first, last - first);
        // A password that is blank after trimming, a cancel, or a buffer with no room for one byte
        // plus its terminator all refuse, and the refusal holds for the rest of the run.
        if (password.isEmpty() || cancel || !buffer || bufferSize < 2) {
            g_passwordRefused = true;
            return UZ_PW_REFUSED;
        }
        const QByteArray bytes = toLibraryText(password.left(254));
        // At most 254 bytes and at most bufferSize - 1, which leaves room for the terminator: with
        // bufferSize 81, n is at most 80. When the text is cut, n moves back over continuation
        // bytes so the cut falls before a lead byte.
        qsizetype n = qMin<qsizetype>(bytes.size(), qMin(254, bufferSize - 1));
#ifndef Q_OS_WIN
        // Never end on half a UTF-8 character.
        if (n < bytes.size())
            while (n > 0 && (uchar(bytes.at(n)) & 0xC0) == 0x80)
                --n;
#endif
        std::memcpy(buffer, bytes.constData(), size_t(n));
        buffer[n] = '\0';
        return UZ_PW_ENTERED;
    } catch (...) {
        g_passwordRefused = true;
        return UZ_PW_REFUSED;
    }
}

void OnLibraryMessage(uint32_t, uint32_t size, int16_t factor, uint16_t month, uint16_t day,
                      uint16_t year, uint16_t hour, uint16_t minute, char, const char *path,
                      const char *method, uint32_t crc, char encrypted)
{
    try {
        if (!g_currentArchive)
            return;
        // The whole name: the library always terminates it.
        QString name = libraryString(path, 65536);
        QString folder;
        SplitEntryPath(name, folder);
        // Two-digit years are widened: 0 to 29 become 2000 to 2029, 30 to 99 become 1930 to 1999
        // (95 gives 1995); larger years stay as they are.
        int fullYear = year;
        if (fullYear < 30)
            fullYear += 2000;
        else if (fullYear < 100)
            fullYear += 1900;
        // Out-of-range parts roll over, as in calendar arithmetic.
        const QDateTime date = QDateTime(QDate(fullYear, 1, 1), QTime(0, 0))
                                   .addMonths(int(month) - 1)
                                   .addDays(qint64(day) - 1)
                                   .addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
        const QString methodName = libraryString(method, 256);
        // Bit 0x40 tells 'E' (0x45) from ' ' (0x20).
        const bool isEncrypted = (uchar(encrypted) & 64) != 0;
        // The size is held at 0x7FFFFFFF so it stays a positive int32_t.
        current()->AddDirectoryEntry(name, folder, date, int32_t(qMin<uint32_t>(size, 0x7FFFFFFF)), crc,
                                     isEncrypted, factor, methodName);
    } catch (...) {
    }
}

void OnLibraryOutcome(const UzOutcome *outcome)
{
    try {
        if (outcome && g_currentArchive)
            current()->RaiseOutcome(toUnzipOutcome(*outcome));
    } catch (...) {
    }
}

int OnLibraryService(const char *name, unsigned long count)
{
    int result = 0;
    try {
        if (count > 1 && count < 32000 && name && g_currentArchive) {
            // count includes the terminator, so reading stops at the NUL inside it.
            QString text = libraryString(name, count);
            toNativeSeparators(text);
            bool cancel = false;
            current()->RaiseCancel(text, cancel);
            // A non-zero answer asks the library to stop the run.
            result = cancel ? 1 : 0;
        }
    } catch (...) {
    }
    return result;
}
