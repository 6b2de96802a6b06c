#pragma once
// The inside of an archive object, seen by the driver (mUnzip) and the
// tests only: the object's state with the library's option record, and the
// calls by which the library's callbacks record listed entries and raise
// the object's events.

#include "cUnzip.h"
#include "unzip32.h"

#include <QByteArray>
#include <QVector>

class cUnzipPrivate {
public:
    static cUnzipPrivate &of(cUnzip &archive) { return *archive.d; }

    // Skips an entry without a name (a folder, or the library's "\0").
    void AddDirectoryEntry(const QString &fileName, const QString &folder,
                           const QDateTime &date, int32_t size, uint32_t crc,
                           bool encrypted, int32_t compressionFactor,
                           const QString &method);
    void RaiseOverwritePrompt(const QString &path, int32_t &response);
    void RaiseProgress(const QString &text);
    void RaiseOutcome(const UnzipOutcome &outcome);
    void RaiseCancel(const QString &text, bool &cancel);
    void RaisePasswordRequest(QString &password, bool &cancel);
    DCL &optionRecord() { return m_options; }

private:
    friend class cUnzip;

    QString m_zipFile;
    QString m_unzipFolder;
    QVector<DirectoryEntry> m_entries;
    DCL m_options{};
    // The 8-bit texts the option record's path fields point at.
    QByteArray m_libZipFile;
    QByteArray m_libUnzipFolder;
    QString m_namesEncoding;
    QByteArray m_libNamesEncoding;
    cUnzipEvents *m_events = nullptr;
    int32_t m_lastResult = 0;
};
