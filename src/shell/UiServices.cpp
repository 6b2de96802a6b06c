/*
 * Gives the seam's default clock and random values and picks the services ui() returns: the
 * installed ones, then the default, then a console fallback.
 */
#include "UiServices.h"

#include "ConsoleUi.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTime>

qint64 UiServices::monotonicMs()
{
    // The timer starts on the first call, so values are milliseconds since then and only their
    // differences mean anything.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

double UiServices::secondsSinceMidnight()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

double UiServices::seededRandom(quint32 seed)
{
    QRandomGenerator generator(seed);
    return generator.generateDouble();
}

namespace {
UiServices *g_installed = nullptr;
UiServices *g_default = nullptr;
}

UiServices &ui()
{
    if (g_installed)
        return *g_installed;
    if (g_default)
        return *g_default;
    // A program that installed nothing has no window to show boxes in.
    static ConsoleUi console;
    return console;
}

void setUi(UiServices *services)
{
    g_installed = services;
}

void setDefaultUi(UiServices *services)
{
    g_default = services;
}
