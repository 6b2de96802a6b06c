#pragma once
// Lets pending window messages through during long loops, but at most once
// every few milliseconds: once per cell would cost more than the work.

#include <QtGlobal>

class EventPump {
public:
    explicit EventPump(qint64 intervalMs = 15);

    // Processes pending events when the interval has passed since the last time.
    void operator()();

private:
    qint64 m_intervalMs;
    qint64 m_last = -1;
};
