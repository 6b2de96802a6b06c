#pragma once
// The listing run's host in quillfern-list: the archive list is fixed at
// start, each file goes to standard output in the chosen format (and is
// kept for --save), each archive not listed completely is said on standard
// error, and a terminal there is shown how far the run has come.

#include "ConsoleUi.h"
#include "ListingRun.h"
#include "ProgressLine.h"
#include "RowFormat.h"

#include <QByteArray>
#include <QStringList>

class ListerHost : public ListingHost {
public:
    // `keepOutput`: what goes to standard output is also kept (--save).
    // nested: levels of archives within archives listed (--nested; 0: none).
    ListerHost(const QStringList &archives, RowFormat format, bool keepOutput, bool quiet, int nested = 0);
    ~ListerHost() override;

    int archiveCount() override { return int(m_archives.size()); }
    QString archiveAt(int index) override;
    void clearResults() override;
    void appendResult(const QString &row) override;
    void appendFound(const FoundFile &file) override;
    bool wantsFileDetails() override { return m_writer.wantsDetails(); }
    void setPointer(int) override {}
    void setProgress(int) override {}
    QWidget *dialogParent() override { return nullptr; }
    void waitingForScratchFolder(const QString &path) override;
    void scratchFolderShared(const QString &notice) override;
    void archiveAccounted(int row, const ArchiveAccount &account) override;
    // --names-encoding, for every archive ("" or "auto": found out per archive).
    void setNamesEncoding(const QString &encoding) { m_namesEncoding = encoding; }
    QString namesEncodingAt(int) override { return m_namesEncoding; }
    int nestedDepth() override { return m_nested; }

    // Writes what is pending to standard output.
    void flush();
    // The progress line, for anything else that writes to standard error.
    ProgressLine &progress() { return m_progress; }
    // The rows of the text format, for the window's text-file form.
    const QStringList &rows() const { return m_rows; }
    // Everything written to standard output in the other formats.
    const QByteArray &kept() const { return m_kept; }
    int incompleteArchives() const { return m_incomplete; }

private:
    void write(const QByteArray &bytes);

    QStringList m_archives;
    RowWriter m_writer;
    bool m_keepOutput;
    bool m_quiet;
    ProgressLine m_progress;
    bool m_stdoutIsTerminal;
    int m_incomplete = 0;
    int m_accounted = 0;
    qint64 m_rowCount = 0;
    QStringList m_rows;
    QByteArray m_kept;
    QByteArray m_out;
    QString m_namesEncoding;
    int m_nested;
};

// The console seam of the lister: a box that goes to standard error takes
// the progress line away first.
class ListerConsole : public ConsoleUi {
public:
    void setProgress(ProgressLine *progress) { m_progress = progress; }
    int messageBox(QWidget *parent, const QString &text, int style, const QString &title) override;

private:
    ProgressLine *m_progress = nullptr;
};
