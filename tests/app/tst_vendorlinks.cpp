/*
 * Tests the help button's message and MaybeOpenHomePage, which draws a number from 1 to 100 with a
 * generator seeded from the time of day and opens the home page only when the draw is 7. Each test
 * builds a FakeUi that the code under test reaches: the code fills in its recorded messages,
 * opened URLs and seeds, and reads its scripted random answers and clock. The two subclasses each
 * change one of its services.
 */
#include "ErrorReport.h"
#include "FakeUi.h"
#include "QtUiServices.h"
#include "TestWindowHost.h"
#include "VendorLinks.h"

#include <QWidget>
#include <QtTest>

namespace {
// The desktop refuses the URL by throwing.
class ThrowingUi : public FakeUi {
public:
    bool openUrl(const QUrl &url) override
    {
        // The base class records the URL first, so the attempt is counted before the throw.
        FakeUi::openUrl(url);
        throw RuntimeError(QStringLiteral("no browser"));
    }
};

// Scripted except for the draw, which comes from the program's real generator.
class RealDrawUi : public FakeUi {
public:
    double seededRandom(quint32 seed) override
    {
        // Records the seed, then returns the real QtUiServices generator's value for it.
        seeds << seed;
        return m_real.seededRandom(seed);
    }

private:
    QtUiServices m_real;
};
} // namespace

class TestVendorLinks : public QObject {
    Q_OBJECT
private slots:
    void helpMessage();
    void homePageDraw_data();
    void homePageDraw();
    void seedFollowsTimeOfDay();
    void refusedUrlDoesNotStopStartUp();
    void aboutOneStartInAHundred();
};

void TestVendorLinks::helpMessage()
{
    FakeUi fake;
    QWidget form;
    TestWindowHost host(&form);
    // Each click builds a fresh VendorLinks on the same host; three clicks must give three
    // identical boxes, with style 0 and no title, and open nothing.
    for (int click = 0; click < 3; ++click)
        VendorLinks(host).PushButton9_Click();
    QCOMPARE(fake.messages.size(), 3);
    for (const ShownMessage &m : fake.messages) {
        QCOMPARE(m.text, QStringLiteral(
                             "Questions? Please contact Team Vantorel at http://vantorel.example/contact/"));
        QCOMPARE(m.style, 0);
        QCOMPARE(m.title, QString());
    }
    QVERIFY(fake.openedUrls.isEmpty());
}

void TestVendorLinks::homePageDraw_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("n");
    // Every row fits n = floor(r × 100) + 1: 0.0699 gives 6.99, floor 6, draw 7, while 0.07 gives
    // exactly 7 and so draw 8.
    QTest::newRow("0.06 draws 7") << 0.06 << 7;
    QTest::newRow("0.0699 draws 7") << 0.0699 << 7;
    QTest::newRow("0.05 draws 6") << 0.05 << 6;
    QTest::newRow("0.07 draws 8") << 0.07 << 8;
    QTest::newRow("0 draws 1") << 0.0 << 1;
    QTest::newRow("just below 1 draws 100") << 0.99999 << 100;
}

void TestVendorLinks::homePageDraw()
{
    QFETCH(double, r);
    QFETCH(int, n);
    FakeUi fake;
    fake.randomAnswers << r;
    QCOMPARE(MaybeOpenHomePage(), n);
    QCOMPARE(fake.seeds.size(), 1);
    if (n == 7)
        QCOMPARE(fake.openedUrls, QList<QUrl>{QUrl("http://vantorel.example/")});
    else
        QVERIFY(fake.openedUrls.isEmpty());
    QVERIFY(fake.messages.isEmpty());
}

void TestVendorLinks::seedFollowsTimeOfDay()
{
    FakeUi fake;
    fake.midnightSeconds = 3600.25;
    MaybeOpenHomePage();
    fake.midnightSeconds = 3600.75;  // same second, later in it
    MaybeOpenHomePage();
    fake.midnightSeconds = 0;
    MaybeOpenHomePage();
    // The seed is the time since midnight in thousandths of a second: 3600.25 s gives 3600250, so
    // two calls within the same second still get different seeds.
    QCOMPARE(fake.seeds, (QList<quint32>{3600250, 3600750, 0}));
}

void TestVendorLinks::refusedUrlDoesNotStopStartUp()
{
    {
        FakeUi fake;
        // A refused open and a thrown error both leave the draw at 7, with one attempt recorded
        // and no box shown.
        fake.openUrlResult = false;
        fake.randomAnswers << 0.06;
        QCOMPARE(MaybeOpenHomePage(), 7);
        QCOMPARE(fake.openedUrls.size(), 1);
        QVERIFY(fake.messages.isEmpty());
    }
    ThrowingUi throwing;
    throwing.randomAnswers << 0.06;
    QCOMPARE(MaybeOpenHomePage(), 7);
    QCOMPARE(throwing.openedUrls.size(), 1);
}

void TestVendorLinks::aboutOneStartInAHundred()
{
    RealDrawUi fake;
    const int starts = 20000;
    QVector<int> counts(101);
    for (int i = 0; i < starts; ++i) {
        // 20000 steps of 4.32 s cover 86400 s, one whole day.
        fake.midnightSeconds = i * 4.32;  // spread over the day
        const int n = MaybeOpenHomePage();
        QVERIFY2(n >= 1 && n <= 100, qPrintable(QString::number(n)));
        ++counts[n];
    }
    // Expected 200; the bounds are over six standard deviations wide.
    QVERIFY2(fake.openedUrls.size() > 110 && fake.openedUrls.size() < 290,
             qPrintable(QString::number(fake.openedUrls.size())));
    // Every opened URL must match a draw of 7, and both ends of the range must occur at least
    // once.
    QCOMPARE(fake.openedUrls.size(), counts[7]);
    QVERIFY(counts[1] > 0 && counts[100] > 0);
}

QTEST_MAIN(TestVendorLinks)
#include "tst_vendorlinks.moc"
