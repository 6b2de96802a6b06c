#pragma once
// What one archive of a listing run gave and what it did not give, and why,
// in words a user understands. Built from what the unzip32 library reports
// as values (raised as the archive object's Outcome event: never from its
// messages, whose words hold names the archive chose) and its result code.
// The listing run adds how many files became rows.

#include "cUnzip.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>

class ArchiveAccount {
public:
    // Kinds of loss, each counted per entry.
    enum class Loss {
        Encrypted,      // skipped, no password was given
        Method,         // a compression or encryption method we cannot decode
        BadData,        // failed its CRC or length check, or damaged data
        Unsafe,         // an unsafe name cleaned or skipped
        Overlap,        // shares its data with another entry (zip bomb)
        DiskFull,       // skipped to keep the disk from filling
        Missing,        // its data is not in this file (a missing part)
        NotWritten,     // could not be created (name clash, file system)
        SizesDisagree,  // stored, declares another size than it holds
        OverBudget,     // inside an inner archive, not read: the byte budget was spent
    };

    explicit ArchiveAccount(const QString &archive = QString());

    // One outcome of the library, as the archive object raised it.
    void addOutcome(const UnzipOutcome &outcome);
    // The library's result code for the archive (-1: the library is missing).
    void setResult(int32_t code);
    void setFilesListed(int count) { m_files = count; }
    // The archive was not extracted at all, for a reason of the run's own
    // (the scratch folder could not be used, the run was stopped first).
    void setNotListed(const QString &why) { m_notListed = why; }
    // The run was stopped while this archive's files were being listed.
    void setStopped() { m_stopped = true; }
    // Files whose names begin with "~" are never rows; how many there were.
    void setTildeFilesNotListed(int count) { m_tildeFiles = count; }

    // Given back from the listing made at `listedAt` (local time), the
    // archive unchanged since: said among the notes.
    void setRecalled(const QDateTime &listedAt);

    // Everything the account holds, as bytes to keep, and the account made
    // again from them exactly (false: not bytes this version wrote). Every
    // member below goes into both.
    QByteArray toBytes() const;
    static bool fromBytes(const QByteArray &bytes, ArchiveAccount &account);

    QString archive() const { return m_archive; }
    int filesListed() const { return m_files; }
    int lossCount(Loss kind) const { return m_losses.value(kind); }
    // How many outcomes of this kind were added.
    int outcomeCount(UnzipOutcome::Kind kind) const { return m_outcomes.value(kind); }
    bool notZip() const { return m_notZip; }
    // The archive's format as the library found it from its content ("zip",
    // "7z", "tar.gz", "gz" for a single compressed file); empty when none
    // was reported.
    QString format() const { return m_format; }
    // The encoding names without the UTF-8 flag were read in, when it was
    // neither UTF-8 nor CP437 (empty when none was reported).
    QString namesEncoding() const { return m_namesEncoding; }
    // Stopped before its end: by the library's answer to a cancel, or while
    // its files were being listed.
    bool stopped() const { return m_stopped; }
    // Nothing was left out: every entry that could give a file gave one.
    bool complete() const;
    // One plain line per kind of loss ("2 encrypted entries skipped (no
    // password is asked)"), then the notes that cost nothing ("end record
    // damaged, read anyway").
    QStringList lossLines() const;
    QStringList noteLines() const;
    // Every line of both, joined by "; " (empty when there is nothing to say).
    QString summary() const;
    // The archive, how many files it gave, and the summary: one paragraph.
    QString report() const;

    // Inner archives listed inside, and those not listed by why (an
    // UnzipOutcome::NestReason).
    int innerArchivesListed() const { return m_innerListed; }
    int notListedInside(int reason) const { return m_notInside.value(reason); }
    // The account of the inner archive at `chain`, null when it reported nothing.
    const ArchiveAccount *inner(const QString &chain) const;

private:
    ArchiveAccount &innerAccount(const QString &chain);
    void countMethod(const QString &name);

    QString m_archive;
    int m_files = 0;
    int32_t m_result = 0;
    bool m_notZip = false;
    QString m_cannotOpen;          // why it could not be opened
    QString m_unreadable;          // could not be read as a whole
    QString m_targetUnusable;      // why the folder to extract into could not be used
    QString m_notListed;
    bool m_stopped = false;
    int m_tildeFiles = 0;
    bool m_endDamaged = false;
    bool m_prepended = false;
    bool m_multiDisk = false;
    qint64 m_recovered = -1;       // entries recovered from local headers
    bool m_directoryUnreadable = false;  // ... because the directory could not be read (else: no end record)
    qint64 m_claimed = -1, m_found = -1;  // entries the end record claims, found
    QString m_namesEncoding;
    QString m_format;
    bool m_noChecksum = false;     // the format checks no data (a note)
    bool m_namesEncrypted = false;
    QStringList m_missingVolumes;  // parts of a multi-volume archive not found or unreadable
    QString m_firstVolume;         // this file is a later part of it (a note)
    int m_namesHow = 0;            // UnzipOutcome::NamesHow
    QMap<UnzipOutcome::Kind, int> m_outcomes;
    QMap<Loss, int> m_losses;
    QMap<QString, int> m_methods;  // entries per undecodable method
    QDateTime m_recalledFrom;      // not kept: set when given back
    int m_innerListed = 0;
    QMap<int, int> m_notInside;        // inner archives not listed, by reason
    QMap<int, QString> m_firstNotInside;  // ... the first of each
    QStringList m_innerOrder;          // chains in the order first met
    // Shared between copies until one of them changes it.
    std::map<QString, std::shared_ptr<ArchiveAccount>> m_inner;
};
