// The message pump the long loops call: posted events get through.

#include "FakeUi.h"
#include "MessagePump.h"

#include <QTest>
#include <QTimer>

class TestMessagePump : public QObject {
    Q_OBJECT
private slots:
    void pumpLetsPostedEventsThrough()
    {
        FakeUi fake;  // its clock moves on at every read
        bool delivered = false;
        QTimer::singleShot(0, this, [&] { delivered = true; });
        pumpEvents();
        QVERIFY(delivered);
    }
};

QTEST_MAIN(TestMessagePump)
#include "tst_messagepump.moc"
