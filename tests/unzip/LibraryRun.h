/*
 * LibraryRun fills a DCL, points it at the encoded archive and target names and at null-terminated
 * include and exclude lists, and installs its static callbacks before calling
 * Wiz_SingleEntryUnzip. Those callbacks reach the run through a single static pointer that is set
 * only for the length of that call, so one run at a time can be under way. Each callback appends
 * what it got to the run's lists and answers prompts from the run's queues. RecordedOutcome copies
 * an outcome's texts into owned byte arrays. extractAsListing and Sandbox build on LibraryRun for
 * extraction tests.
 */
#pragma once
// Calls Wiz_SingleEntryUnzip directly and records every callback.

#include "TestFiles.h"
#include "unzip32.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <QStringList>

// The field order matches onMessage's parameters, because onMessage builds each entry by brace
// initialisation in that order.
struct ListedEntry {
    uint32_t packed, size;
    int16_t factor;
    int month, day, year, hour, minute;
    char kind;
    QString path, method;
    uint32_t crc;
    char encrypted;
};

// One outcome as the library gave it, its texts kept.
struct RecordedOutcome {
    // A plain copy of the library's record; its pointer fields still hold the library's addresses,
    // and record() swaps in the kept copies.
    UzOutcome value{};
    QByteArray rawName, name, detail, filePath;
    // The record again, pointing at the kept texts.
    UzOutcome record() const
    {
        UzOutcome o = value;
        o.rawName = rawName.constData();
        o.rawNameLength = uint32_t(rawName.size());
        o.name = name.constData();
        o.detail = detail.constData();
        // A null filePath stays null, so a record with no file path can be told apart from one
        // with an empty path.
        o.filePath = value.filePath ? filePath.constData() : nullptr;
        return o;
    }
};

struct LibraryRun {
    DCL options{};
    QStringList includes, excludes;

    QQueue<QByteArray> passwords;   // an empty queue refuses
    QQueue<int> replaceAnswers;     // an empty queue answers 100
    // The index is compared before the call's name is appended: with 2, the third service call is
    // answered 1 and every other call 0.
    int stopAtService = -1;         // answer non-zero to the n-th service call (0-based)

    QStringList prints, replaceAsked, serviceNames, passwordEntries;
    QList<unsigned long> serviceCounts;
    QList<ListedEntry> listed;
    QList<RecordedOutcome> outcomes;
    USERFUNCTIONS callbacks{};

    int outcomeCount(int kind) const
    {
        int n = 0;
        for (const RecordedOutcome &o : outcomes)
            n += o.value.kind == kind ? 1 : 0;
        return n;
    }

    // A function-local static shared by every LibraryRun; call() sets it before calling the
    // library and clears it afterwards.
    static LibraryRun *&current()
    {
        static LibraryRun *run = nullptr;
        return run;
    }

    int extract(const QString &archive, const QString &target)
    {
        options.ListOnly = 0;
        return call(archive, target);
    }
    int list(const QString &archive)
    {
        options.ListOnly = 1;
        return call(archive, QString());
    }

    int call(const QString &archive, const QString &target)
    {
        // These arrays, and inc and exc below, must live until the library call returns, because
        // options and incp/excp keep raw pointers into them.
        const QByteArray zip = QFile::encodeName(archive);
        const QByteArray dir = QFile::encodeName(target);
        options.lpszZipFN = zip.constData();
        options.lpszExtractDir = dir.constData();
        QList<QByteArray> inc, exc;
        QList<char *> incp, excp;
        for (const QString &s : includes) inc.append(s.toUtf8());
        for (const QString &s : excludes) exc.append(s.toUtf8());
        for (QByteArray &b : inc) incp.append(b.data());
        for (QByteArray &b : exc) excp.append(b.data());
        // Each list ends with a null pointer; the count passed with it leaves the terminator out.
        incp.append(nullptr);
        excp.append(nullptr);
        // Reset to all zeros first, so any callback field not set here is null.
        callbacks = USERFUNCTIONS{};
        callbacks.print = &onPrint;
        callbacks.replace = &onReplace;
        callbacks.password = &onPassword;
        callbacks.SendApplicationMessage = &onMessage;
        callbacks.ServCallBk = &onService;
        callbacks.outcome = &onOutcome;
        current() = this;
        const int rc = Wiz_SingleEntryUnzip(int(inc.size()), incp.data(), int(exc.size()), excp.data(),
                                            &options, &callbacks);
        current() = nullptr;
        return rc;
    }

    static int onPrint(const char *text, unsigned long count)
    {
        current()->prints.append(QString::fromUtf8(text, qsizetype(count)));
        return 0;
    }
    static int onReplace(const char *name)
    {
        current()->replaceAsked.append(QString::fromUtf8(name));
        // An empty queue answers 100 on every later prompt.
        return current()->replaceAnswers.isEmpty() ? 100 : current()->replaceAnswers.dequeue();
    }
    static int onPassword(char *buffer, int size, const char *, const char *entry)
    {
        LibraryRun *r = current();
        r->passwordEntries.append(QString::fromUtf8(entry));
        if (r->passwords.isEmpty())
            return 1;
        const QByteArray pw = r->passwords.dequeue();
        // qstrncpy copies at most size - 1 bytes and always ends the buffer with a NUL, so a long
        // password is cut short.
        qstrncpy(buffer, pw.constData(), size_t(size));
        return 0;
    }
    static void onMessage(uint32_t packed, uint32_t size, int16_t factor, uint16_t month, uint16_t day,
                          uint16_t year, uint16_t hour, uint16_t minute, char kind, const char *path,
                          const char *method, uint32_t crc, char encrypted)
    {
        current()->listed.append({packed, size, factor, month, day, year, hour, minute, kind,
                                  QString::fromUtf8(path), QString::fromUtf8(method), crc, encrypted});
    }
    static void onOutcome(const UzOutcome *o)
    {
        RecordedOutcome r;
        r.value = *o;
        // rawName is copied by its length, so bytes after an embedded NUL are kept; name and
        // detail are copied only up to their first NUL.
        r.rawName = QByteArray(o->rawName, qsizetype(o->rawNameLength));
        r.name = QByteArray(o->name);
        r.detail = QByteArray(o->detail);
        if (o->filePath)
            r.filePath = QByteArray(o->filePath, qsizetype(o->filePathLength));
        current()->outcomes.append(r);
    }
    static int onService(const char *name, unsigned long count)
    {
        LibraryRun *r = current();
        const int n = int(r->serviceNames.size());
        r->serviceNames.append(QString::fromUtf8(name));
        r->serviceCounts.append(count);
        return n == r->stopAtService ? 1 : 0;
    }
};

// One extraction as a listing makes it (folder names kept, files
// replaced), storing the entries' bytes or storing nothing. What it printed
// comes back with the target spelled "T", so runs into different targets
// compare.
struct ListingLikeRun {
    int rc = 0;
    QStringList said;
    // Counted from UZ_OUT_BAD_DATA outcomes, not from the printed text.
    int badData = 0;  // entries whose outcome was a failed check
};
inline ListingLikeRun extractAsListing(const QString &archive, const QString &target, bool storeNothing)
{
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    run.options.StoreNothing = storeNothing ? 1 : 0;
    ListingLikeRun r;
    r.rc = run.extract(archive, target);
    r.badData = run.outcomeCount(UZ_OUT_BAD_DATA);
    for (const QString &line : run.prints)
        r.said << QString(line).replace(target, QStringLiteral("T"));
    return r;
}

using testfiles::filesBelow;
using testfiles::linksBelow;

// A sandbox with the target "t" inside: anything else appearing in the
// sandbox was written outside the target.
struct Sandbox {
    QTemporaryDir dir{QStringLiteral("/dev/shm/qf_unzip32_XXXXXX")};
    QString target() const { return dir.filePath(QStringLiteral("t")); }
    QString zip() const { return dir.filePath(QStringLiteral("in.zip")); }
    // Paths are compared relative to the sandbox root: everything under "t/" and the input archive
    // is expected; anything else is listed.
    QStringList outside() const
    {
        QStringList all = filesBelow(dir.path());
        QStringList out;
        for (const QString &f : all)
            if (!f.startsWith(QLatin1String("t/")) && f != QLatin1String("in.zip"))
                out.append(f);
        return out;
    }
};
