#include "ConsoleUi.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTime>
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

qint64 ConsoleUi::monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

double ConsoleUi::secondsSinceMidnight()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

double ConsoleUi::seededRandom(quint32 seed)
{
    QRandomGenerator generator(seed);
    return generator.generateDouble();
}
