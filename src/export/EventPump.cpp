#include "EventPump.h"

#include "UiServices.h"

#include <QCoreApplication>

EventPump::EventPump(qint64 intervalMs) : m_intervalMs(intervalMs) {}

void EventPump::operator()()
{
    const qint64 now = ui().monotonicMs();
    if (m_last >= 0 && now - m_last < m_intervalMs)
        return;
    QCoreApplication::processEvents();
    // Measured after processing, so a slow handler does not make every
    // following call process again.
    m_last = ui().monotonicMs();
}
