/*
 * Draws and erases a one-line count of archives and rows on standard error, each time returning to
 * column 0 with a carriage return.
 */
#include "ProgressLine.h"

#include <cstdio>
#include <unistd.h>

bool isTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

void ProgressLine::show(int archivesDone, int archives, qint64 rows)
{
    if (!m_enabled)
        return;
    QByteArray line = "quillfern-list: " + QByteArray::number(archivesDone) + " of "
                      + QByteArray::number(archives) + (archives == 1 ? " archive, " : " archives, ")
                      + QByteArray::number(rows) + (rows == 1 ? " row" : " rows");
    const int width = int(line.size());
    // A shorter line than the last one also blanks what stood beyond it.
    if (width < m_shownWidth)
        line += QByteArray(m_shownWidth - width, ' ');
    std::fputc('\r', stderr);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    // The unpadded width is kept: after a 40-byte line, a 38-byte one gets 2 spaces, and 38 is
    // stored.
    m_shownWidth = width;
}

void ProgressLine::clear()
{
    if (!m_enabled || m_shownWidth == 0)
        return;
    // The second return leaves the cursor at column 0 for whatever is written next.
    const QByteArray blank = '\r' + QByteArray(m_shownWidth, ' ') + '\r';
    std::fwrite(blank.constData(), 1, size_t(blank.size()), stderr);
    std::fflush(stderr);
    m_shownWidth = 0;
}
