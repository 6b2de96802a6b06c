#include "MessagePump.h"

#include "UiServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {
// Only an application with windows has messages worth letting through; asked
// by class name, so this file needs nothing beyond Qt Core.
bool hasWindows()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication");
}

// About 30 frames a second: responsive, while a run of thousands of small
// archives does not spend its time repainting the lists.
constexpr qint64 kIntervalMs = 30;
qint64 g_last = -1;
}

void pumpEvents()
{
    const qint64 now = ui().monotonicMs();
    if (g_last >= 0 && now >= g_last && now - g_last < kIntervalMs)
        return;
    if (!hasWindows())
        return;
    QCoreApplication::processEvents();
    // Taken after processing, so a slow handler does not make the next call
    // process again straight away.
    g_last = ui().monotonicMs();
}

void waitLettingMessagesThrough(int ms)
{
    if (!hasWindows()) {
        QThread::msleep(ulong(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
