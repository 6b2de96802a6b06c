/*
 * Receives the listing run's files and archive accounts and turns each into bytes through
 * RowWriter. Those bytes gather in a buffer that is written to standard output in batches of about
 * 64 KiB. With --save the same bytes are also kept; for the text format the row strings are kept
 * instead. Each write to standard error first clears the progress line and shows it again
 * afterwards, so the two never overwrite each other on a terminal.
 */
#include "ListerHost.h"

#include "ErrorReport.h"

#include <QFile>
#include <cstdio>
#include <unistd.h>

namespace {

// Rows between two showings of the progress line inside one archive: often
// enough to see a big archive move, seldom enough to cost nothing.
constexpr qint64 kRowsPerShowing = 4096;

} // namespace

ListerHost::ListerHost(const QStringList &archives, RowFormat format, bool keepOutput, bool quiet, int nested)
    : m_archives(archives),
      m_writer(format, nested > 0),
      m_keepOutput(keepOutput),
      m_quiet(quiet),
      m_progress(!quiet && isTerminal(STDERR_FILENO)),
      m_stdoutIsTerminal(isTerminal(STDOUT_FILENO)),
      m_nested(nested)
{
    // The header goes out before any file row; formats without columns give nothing.
    write(m_writer.header());
    m_progress.show(0, archiveCount(), 0);
}

ListerHost::~ListerHost()
{
    flush();
    m_progress.clear();
}

QString ListerHost::archiveAt(int index)
{
    if (index < 0 || index >= m_archives.size())
        throw RuntimeError(QStringLiteral("Index out of bounds"));
    return m_archives.at(index);
}

void ListerHost::clearResults()
{
    m_rows.clear();
}

void ListerHost::appendResult(const QString &row)
{
    FoundFile file;
    file.row = row;
    appendFound(file);
}

void ListerHost::appendFound(const FoundFile &file)
{
    // Text keeps the row strings for the text-file save; other formats keep their bytes in write()
    // instead.
    if (m_keepOutput && m_writer.format() == RowFormat::Text)
        m_rows << file.row;
    write(m_writer.file(file));
    // Shown at row 4096, row 8192, and every further multiple of 4096.
    if (++m_rowCount % kRowsPerShowing == 0)
        m_progress.show(m_accounted, archiveCount(), m_rowCount);
}

void ListerHost::write(const QByteArray &bytes)
{
    if (m_keepOutput && m_writer.format() != RowFormat::Text)
        m_kept += bytes;
    m_out += bytes;
    // 1 << 16 is 64 KiB: pending bytes are held until then, so output goes out in few large
    // writes.
    if (m_out.size() >= (1 << 16))
        flush();
}

void ListerHost::flush()
{
    if (!m_out.isEmpty()) {
        // Rows on the same terminal would be written over the progress line.
        const bool shared = m_progress.visible() && m_stdoutIsTerminal;
        if (shared)
            m_progress.clear();
        std::fwrite(m_out.constData(), 1, size_t(m_out.size()), stdout);
        if (shared)
            m_progress.show(m_accounted, archiveCount(), m_rowCount);
    }
    m_out.clear();
    std::fflush(stdout);
}

void ListerHost::waitingForScratchFolder(const QString &path)
{
    // Pending rows go out first, so they appear before the notice.
    flush();
    m_progress.clear();
    std::fprintf(stderr, "quillfern-list: waiting for another listing to finish with %s\n",
                 QFile::encodeName(path).constData());
    std::fflush(stderr);
    m_progress.show(m_accounted, archiveCount(), m_rowCount);
}

void ListerHost::scratchFolderShared(const QString &notice)
{
    m_progress.clear();
    const QByteArray line = textLine(QStringLiteral("quillfern-list: ") + notice);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_progress.show(m_accounted, archiveCount(), m_rowCount);
}

void ListerHost::archiveAccounted(int, const ArchiveAccount &account)
{
    ++m_accounted;
    write(m_writer.account(account));
    // Counted even when quiet, since incompleteArchives sets the exit status; quiet only silences
    // the line.
    if (!account.complete()) {
        ++m_incomplete;
        if (!m_quiet) {
            m_progress.clear();
            const QByteArray line = textLine(QStringLiteral("quillfern-list: ") + account.archive()
                                             + QStringLiteral(": ") + account.summary());
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        }
    }
    m_progress.show(m_accounted, archiveCount(), m_rowCount);
}

int ListerConsole::messageBox(QWidget *parent, const QString &text, int style, const QString &title)
{
    if (m_progress)
        m_progress->clear();
    return ConsoleUi::messageBox(parent, text, style, title);
}
