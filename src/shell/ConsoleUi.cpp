#include "ConsoleUi.h"

#include <cstdio>

int ConsoleUi::messageBox(QWidget *, const QString &text, int style, const QString &)
{
    if (style == MsgStyle::Exclamation) {
        ++m_problems;
        // The box's CR LF and CR CR become plain line ends on a terminal.
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", lines.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    return (style & 0x0F) == MsgStyle::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
}
