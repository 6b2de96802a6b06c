#pragma once
// --find's output: each recorded row found, in the chosen format. A row is
// written straight from the catalogue's bytes when none of them needs
// escaping in that format (most rows), else through RowWriter::found(),
// and both give the very same bytes. What is the same for every row of an
// archive (its name, when it was listed, its state) is made once.

#include "Catalogue.h"
#include "RowFormat.h"

#include <QByteArray>
#include <QString>

class FoundRowWriter {
public:
    // nested: the columns for inner archives, as a nested run has them.
    FoundRowWriter(RowFormat format, bool nested);

    QByteArray header() const { return m_writer.foundHeader(); }
    // Appends `row` to `out`.
    void append(QByteArray &out, const Catalogue::FoundRow &row);

private:
    void archiveReached(const Catalogue::FoundRow &row);
    bool appendFast(QByteArray &out, const Catalogue::FoundRow &row);
    const QByteArray &modifiedText(qint64 modified);

    RowWriter m_writer;
    RowFormat m_format;
    bool m_nested;
    // Of the archive of the last row.
    const QString *m_archive = nullptr;
    QString m_listed, m_state;
    QByteArray m_listedBytes, m_stateBytes;
    // The last time written, as text: rows of an archive often share it.
    qint64 m_lastModified = 0;
    QByteArray m_lastModifiedText;
};
