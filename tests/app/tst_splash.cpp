#include "AppPaths.h"
#include "FakeUi.h"
#include "Splash.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {
QSettings settings() { return QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern")); }

// Runs `action` once the splash's wait is handling events.
class DuringWait {
public:
    explicit DuringWait(std::function<void()> action)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, action] {
            m_ran = true;
            action();
        });
        m_timer.start(0);
    }
    bool ran() const { return m_ran; }

private:
    QTimer m_timer;
    bool m_ran = false;
};

void clickCheckBox(QCheckBox *box)
{
    QStyleOptionButton opt;
    opt.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}
} // namespace

class TestSplash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showAgainSetting_data();
    void showAgainSetting();
    void tickingWritesAtOnce();
    void tickedSplashStaysOffNextStart();
    void firstListedPictureIsShown();
    void nothingToShow_data();
    void nothingToShow();
    void geometry();
    void waitEndsAfterFourSeconds_data();
    void waitEndsAfterFourSeconds();

private:
    QString splashFolder() const { return m_dir->filePath("Splash"); }
    void writePicture(const QString &name, const QSize &size, QColor colour = Qt::darkGreen);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSplash::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(settings().fileName().contains(QStringLiteral(".qttest")));
}

void TestSplash::init()
{
    settings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("Splash"));
    setProgramFolderForTesting(m_dir->path());
}

void TestSplash::cleanup()
{
    setProgramFolderForTesting(QString());
    settings().clear();
}

void TestSplash::writePicture(const QString &name, const QSize &size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(QDir(splashFolder()).filePath(name), "PNG"));
}

void TestSplash::showAgainSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("shown");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("0") << QVariant("0") << true;
    QTest::newRow("1") << QVariant("1") << false;
    QTest::newRow("other number") << QVariant("2") << false;
    QTest::newRow("padded 1") << QVariant(" 1 ") << false;
    QTest::newRow("not a number") << QVariant("yes please") << true;
    QTest::newRow("empty text") << QVariant("") << true;
}

void TestSplash::showAgainSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, shown);
    if (stored.isValid())
        settings().setValue("ShowAgain", stored);
    writePicture("a.png", QSize(40, 30));

    FakeUi fake;
    Splash splash;
    bool visibleDuringWait = false;
    {
        DuringWait probe([&] { visibleDuringWait = splash.isVisible(); });
        splash.SplashShow();
        QCOMPARE(probe.ran(), shown);
    }
    QCOMPARE(visibleDuringWait, shown);
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.windowTitle(), shown ? QStringLiteral("Quillfern") : QString());
    // Showing never writes the setting; only the check box does.
    QCOMPARE(settings().value("ShowAgain"), stored);
}

void TestSplash::tickingWritesAtOnce()
{
    writePicture("a.png", QSize(300, 180));
    FakeUi fake;
    Splash splash;
    QVariant afterTick, afterUntick;
    bool visible = false;
    std::unique_ptr<DuringWait> untick;
    DuringWait tick([&] {
        visible = splash.isVisible();
        clickCheckBox(splash.Check1);
        afterTick = settings().value("ShowAgain");
        untick = std::make_unique<DuringWait>([&] {
            clickCheckBox(splash.Check1);
            afterUntick = settings().value("ShowAgain");
        });
    });
    splash.SplashShow();
    QVERIFY(visible);
    QCOMPARE(afterTick, QVariant("1"));
    QVERIFY(untick && untick->ran());
    QCOMPARE(afterUntick, QVariant("0"));
    QVERIFY(!splash.Check1->isChecked());
    // The clicks did not cut the four seconds short.
    QVERIFY(fake.clockMs - fake.clockStepMs >= 4000);
}

void TestSplash::tickedSplashStaysOffNextStart()
{
    writePicture("a.png", QSize(300, 180));
    {
        FakeUi fake;
        Splash splash;
        DuringWait tick([&] { clickCheckBox(splash.Check1); });
        splash.SplashShow();
        QVERIFY(tick.ran());
    }
    QCOMPARE(settings().value("ShowAgain"), QVariant("1"));

    FakeUi fake;
    Splash next;
    DuringWait probe([] {});
    next.SplashShow();
    QVERIFY(!probe.ran());
    QCOMPARE(fake.clockReads, 0);
}

void TestSplash::firstListedPictureIsShown()
{
#ifdef Q_OS_UNIX
    // On POSIX a dot name is an ordinary file, and a folder is never taken.
    writePicture("b.png", QSize(30, 20), Qt::red);
    writePicture(".a.png", QSize(40, 10), Qt::blue);
    writePicture("c.png", QSize(50, 15), Qt::yellow);
    QVERIFY(QDir(splashFolder()).mkdir("0folder"));

    // The order the file system lists the folder in, read independently.
    QString first;
    DIR *d = ::opendir(QFile::encodeName(splashFolder()).constData());
    QVERIFY(d);
    while (dirent *e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (QFileInfo(QDir(splashFolder()).filePath(name)).isFile()) {
            first = name;
            break;
        }
    }
    ::closedir(d);
    QVERIFY(!first.isEmpty());
    QCOMPARE(splashPicturePath(), QDir(splashFolder()).filePath(first));

    FakeUi fake;
    Splash splash;
    splash.SplashShow();
    const QImage expected(QDir(splashFolder()).filePath(first));
    QCOMPARE(splash.Image1->pixmap().size(), expected.size());
    QCOMPARE(splash.Image1->pixmap().toImage().pixel(0, 0), expected.pixel(0, 0));
#else
    QSKIP("reads the folder order with readdir");
#endif
}

void TestSplash::nothingToShow_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("no Splash folder") << "remove";
    QTest::newRow("empty folder") << "";
    QTest::newRow("only a subfolder") << "subfolder";
    QTest::newRow("a text file") << "text";
    QTest::newRow("a damaged picture") << "damaged";
    QTest::newRow("an empty file") << "empty";
}

void TestSplash::nothingToShow()
{
    QFETCH(QString, setup);
    const QDir folder(splashFolder());
    if (setup == "remove") {
        QVERIFY(QDir(splashFolder()).removeRecursively());
    } else if (setup == "subfolder") {
        QVERIFY(folder.mkdir("pictures"));
        writePicture("pictures/a.png", QSize(10, 10));
    } else if (!setup.isEmpty()) {
        QFile f(folder.filePath("first.png"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (setup == "text")
            f.write("just some words\n");
        else if (setup == "damaged")
            f.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    }

    FakeUi fake;
    Splash splash;
    DuringWait probe([] {});
    splash.SplashShow();
    QVERIFY(!probe.ran());
    QVERIFY(!splash.isVisible());
    QCOMPARE(fake.clockReads, 0);
}

void TestSplash::geometry()
{
    // 4005 x 3000 twips: a window 4005 x 3300 twips, the check box at
    // 3300 - 375 - 20 = 2905 twips (193 px, whole pixels rounded down).
    writePicture("p.png", QSize(267, 200), QColor(10, 120, 30));
    FakeUi fake;
    Splash splash;
    QPoint centreDuringWait;
    DuringWait probe([&] { centreDuringWait = splash.frameGeometry().center(); });
    splash.SplashShow();

    QCOMPARE(splash.size(), QSize(267, 220));
    QCOMPARE(splash.Image1->geometry(), QRect(0, 0, 267, 220));
    QCOMPARE(splash.Check1->geometry(), QRect(8, 193, 281, 25));
    QCOMPARE(splash.Check1->text(), QStringLiteral("Hide this at next startup"));
    QCOMPARE(splash.Check1->font().family(), QStringLiteral("Arial"));
    QCOMPARE(splash.Check1->font().pointSize(), 9);
    QVERIFY(splash.Check1->font().bold());
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));

    const QRect screen = splash.screen()->geometry();
    QVERIFY(qAbs(centreDuringWait.x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(centreDuringWait.y() - screen.center().y()) <= 1);

    // What is drawn: the picture, a white strip below it, black frame lines.
    const QImage shot = splash.grab().toImage();
    QCOMPARE(shot.size(), QSize(267, 220));
    QCOMPARE(QColor(shot.pixel(100, 100)), QColor(10, 120, 30));
    QCOMPARE(QColor(shot.pixel(200, 203)), QColor(Qt::white));
    for (const QPoint p : {QPoint(0, 100), QPoint(100, 0), QPoint(266, 100), QPoint(100, 219)})
        QCOMPARE(QColor(shot.pixel(p)), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(1, 100)), QColor(10, 120, 30));
}

void TestSplash::waitEndsAfterFourSeconds_data()
{
    QTest::addColumn<int>("stepMs");
    QTest::newRow("250 ms a read") << 250;
    QTest::newRow("333 ms a read") << 333;
    QTest::newRow("3 s a read") << 3000;
    QTest::newRow("past it at once") << 9000;
}

void TestSplash::waitEndsAfterFourSeconds()
{
    QFETCH(int, stepMs);
    writePicture("a.png", QSize(20, 20));
    FakeUi fake;
    fake.clockMs = 86'399'000;  // any start: the clock is monotonic, not the time of day
    fake.clockStepMs = stepMs;
    const qint64 start = fake.clockMs;
    Splash splash;
    splash.SplashShow();
    // The last reading is the first one at least four seconds after the start.
    const qint64 lastReading = fake.clockMs - stepMs;
    QVERIFY2(lastReading - start >= 4000, qPrintable(QString::number(lastReading - start)));
    QVERIFY(lastReading - start < 4000 + stepMs);
    QVERIFY(!splash.isVisible());
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
