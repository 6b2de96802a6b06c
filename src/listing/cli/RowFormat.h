#pragma once
// The bytes quillfern-list writes for each file and for each archive's
// account, in every output format it knows.

#include "CliOptions.h"

#include <QByteArray>
#include <QString>

class ArchiveAccount;
struct FoundFile;

// One row per line: control characters (a newline inside an entry name,
// terminal escape sequences) are written as \xNN, so a row can never pass
// for two or move the cursor. Archive paths on standard error are written
// the same way.
QByteArray textLine(const QString &row);

// A file's time in the formats with columns: ISO 8601, UTC, to the second.
QString utcTime(qint64 secondsSinceEpoch);

class RowWriter {
public:
    // nested: rows may lie in archives within archives, and the formats with
    // columns say so (tsv and csv a column inside, jsonl a key "inside").
    explicit RowWriter(RowFormat format, bool nested = false) : m_format(format), m_nested(nested) {}

    RowFormat format() const { return m_format; }
    // The formats with columns need each file's size and time.
    bool wantsDetails() const;
    // What comes before the first file (the column names), maybe nothing.
    QByteArray header() const;
    QByteArray file(const FoundFile &file) const;
    // The record of an archive that has something to say (nothing when it
    // was listed completely without a note, or when the format has no
    // place for it).
    QByteArray account(const ArchiveAccount &account) const;

    // A recorded row --find found: the file, then when its archive was
    // listed (ISO 8601, UTC) and its state now, in the formats with columns.
    QByteArray foundHeader() const;
    QByteArray found(const FoundFile &file, const QString &listed, const QString &state) const;

private:
    QByteArray fields(const QStringList &values) const;

    RowFormat m_format;
    bool m_nested;
};

// The archive part of a found file's row: the row is the archive's label,
// a separator and the path inside it.
QString archiveOfRow(const FoundFile &file);
