// The listing run against the real archive object and unzip32 library.

#include "FakeUi.h"
#include "ListingRun.h"
#include "ResultsUnzipEvents.h"
#include "ScratchFolder.h"
#include "ScratchLock.h"
#include "ZipBuilder.h"
#include "cUnzip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class TestHost : public ListingHost {
public:
    QStringList archives;
    QStringList rows;
    QList<int> pointers;
    QList<int> progress;
    int clears = 0;
    QStringList waits;
    std::function<void()> onProgress;
    std::function<void(const QString &)> onRow;

    int archiveCount() override { return int(archives.size()); }
    QString archiveAt(int index) override { return archives.at(index); }
    void clearResults() override
    {
        ++clears;
        rows.clear();
    }
    void appendResult(const QString &row) override
    {
        rows << row;
        if (onRow)
            onRow(row);
    }
    void setPointer(int state) override { pointers << state; }
    void setProgress(int value) override
    {
        progress << value;
        if (onProgress)
            onProgress();
    }
    QWidget *dialogParent() override { return nullptr; }
    void waitingForScratchFolder(const QString &path) override { waits << path; }
};

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("stale");
}

bool lexists(const QString &path)
{
    struct stat st;
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

bool chattr(const QString &flag, const QString &path)
{
    QProcess p;
    p.start("chattr", {flag, path});
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestListingRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyListDoesNothingAtAll();
    void oneArchiveEndToEnd();
    void progressValues_data();
    void progressValues();
    void staleScratchFolderIsRemovedFirst();
    void archiveListedTwiceGivesItsRowsTwice();
    void missingAndBrokenArchivesGiveNoRowsAndNoBox();
    void missingTempFolderIsReportedAt108AndTheRunGoesOn();
    void aRunWaitsWhileAnotherHoldsTheScratchFolder();
    void scratchFolderIsPrivateWhileInUse();
    void scratchLinkIsRemovedNotFollowed();
    void scratchThatCannotBeEmptiedIsNotExtractedInto();
    void someoneElsesScratchFolderIsNeverUsed();
    void secondClickDuringARunStartsNothing();
    void secondClickFromTheMessagePumpStartsNothing();
    void rowRemovedDuringTheRunIsSkipped();

private:
    QString makeZip(const QString &name, const QVector<BuiltEntry> &entries);

    QTemporaryDir *m_temp = nullptr;
    QTemporaryDir *m_zips = nullptr;
    QByteArray m_oldTemp;
    FakeUi *m_ui = nullptr;
    ResultsUnzipEvents m_events;
    cUnzip *m_unzip = nullptr;
    TestHost *m_host = nullptr;
    ListingRun *m_run = nullptr;
};

void TestListingRun::init()
{
    m_oldTemp = qgetenv("TEMP");
    m_temp = new QTemporaryDir("/dev/shm/qf-run-XXXXXX");
    m_zips = new QTemporaryDir("/dev/shm/qf-zips-XXXXXX");
    qputenv("TEMP", m_temp->path().toLocal8Bit());
    m_ui = new FakeUi;
    m_unzip = new cUnzip;
    m_unzip->setEvents(&m_events);
    m_host = new TestHost;
    m_run = new ListingRun(*m_host, *m_unzip);
}

void TestListingRun::cleanup()
{
    delete m_run;
    delete m_host;
    delete m_unzip;
    delete m_ui;
    delete m_zips;
    delete m_temp;
    qputenv("TEMP", m_oldTemp);
}

QString TestListingRun::makeZip(const QString &name, const QVector<BuiltEntry> &entries)
{
    const QString path = m_zips->filePath(name);
    if (!writeZip(path, entries))
        qFatal("could not write %s", qPrintable(path));
    return path;
}

void TestListingRun::emptyListDoesNothingAtAll()
{
    touch(scratchFolderPath() + "/stale.txt");
    m_run->PushButton2_Click();
    QVERIFY(m_ui->messages.isEmpty());
    QVERIFY(m_host->pointers.isEmpty());
    QVERIFY(m_host->progress.isEmpty());
    QCOMPARE(m_host->clears, 0);
    QVERIFY(QFile::exists(scratchFolderPath() + "/stale.txt"));
}

void TestListingRun::oneArchiveEndToEnd()
{
    const QString zip = makeZip("a.zip", {{"readme.txt", "r"}, {"docs/", {}}, {"docs/x.txt", "x"},
                                          {"docs/~old.txt", "o"}, {"empty/", {}}});
    m_host->archives << zip;
    m_host->rows << "from before";
    m_ui->onMessage = [&](const ShownMessage &) {
        // The box shows with the hourglass and the bar still up.
        QCOMPARE(m_host->progress.last(), 100);
        QCOMPARE(m_host->pointers.last(), 11);
    };
    m_run->PushButton2_Click();
    QCOMPARE(m_host->rows, QStringList({zip + "/readme.txt", zip + "/docs/x.txt"}));
    QCOMPARE(m_ui->messages.size(), 1);
    QCOMPARE(m_ui->messages[0].text, QString("Done."));
    QCOMPARE(m_ui->messages[0].style, 0);
    QCOMPARE(m_ui->messages[0].title, QString());
    QCOMPARE(m_host->progress, QList<int>({100, 0}));
    QCOMPARE(m_host->pointers, QList<int>({11, 11, 0}));
    QCOMPARE(m_unzip->ZipFile(), zip);
    QCOMPARE(m_unzip->UnzipFolder(), scratchFolderPath() + "/");
    QVERIFY(m_unzip->UseFolderNames());
    QVERIFY(m_unzip->OverwriteExisting());
    QVERIFY(!lexists(scratchFolderPath()));
    QVERIFY(!m_run->isRunning());
    QCOMPARE(m_run->skippedArchives(), 0);
}

void TestListingRun::progressValues_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("one") << 1 << QList<int>{100, 0};
    QTest::newRow("three") << 3 << QList<int>{33, 67, 100, 0};
    QTest::newRow("eight: halves go to even") << 8 << QList<int>{12, 25, 38, 50, 62, 75, 88, 100, 0};
}

void TestListingRun::progressValues()
{
    QFETCH(int, count);
    QFETCH(QList<int>, expected);
    const QString zip = makeZip("p.zip", {{"f.txt", "f"}});
    for (int i = 0; i < count; ++i)
        m_host->archives << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->progress, expected);
    QCOMPARE(m_host->rows.size(), count);
}

void TestListingRun::staleScratchFolderIsRemovedFirst()
{
    touch(scratchFolderPath() + "/stale.txt");
    touch(scratchFolderPath() + "/old/deeper/stale2.txt");
    const QString zip = makeZip("a.zip", {{"new.txt", "n"}});
    m_host->archives << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->rows, QStringList{zip + "/new.txt"});
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
}

void TestListingRun::archiveListedTwiceGivesItsRowsTwice()
{
    const QString zip = makeZip("a.zip", {{"one.txt", "1"}, {"sub/two.txt", "2"}});
    m_host->archives << zip << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->rows, QStringList({zip + "/one.txt", zip + "/sub/two.txt",
                                        zip + "/one.txt", zip + "/sub/two.txt"}));
}

void TestListingRun::missingAndBrokenArchivesGiveNoRowsAndNoBox()
{
    const QString good = makeZip("good.zip", {{"g.txt", "g"}});
    const QString notZip = m_zips->filePath("not.zip");
    touch(notZip);
    m_host->archives << m_zips->filePath("missing.zip") << notZip << good;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->rows, QStringList{good + "/g.txt"});
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
    QCOMPARE(m_host->progress, QList<int>({33, 67, 100, 0}));
}

void TestListingRun::missingTempFolderIsReportedAt108AndTheRunGoesOn()
{
    const QString temp = m_temp->filePath("not/there");
    qputenv("TEMP", temp.toLocal8Bit());
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    // The lock is taken once the TEMP folder exists.
    ScratchLock::Attempt duringRun = ScratchLock::Attempt::NoRoom;
    m_host->onRow = [&](const QString &) {
        duringRun = ScratchLock(temp + "/tempUnzip").tryAcquire();
    };
    m_run->PushButton2_Click();
    QCOMPARE(duringRun, ScratchLock::Attempt::HeldElsewhere);
    QCOMPARE(m_ui->messages.size(), 2);
    QCOMPARE(m_ui->messages[0].title, QString("Application Error"));
    QVERIFY2(m_ui->messages[0].text.contains("in Marrowby11/7/2013.Form1.PushButton2_Click at line 108\r\r"),
             qPrintable(m_ui->messages[0].text));
    QCOMPARE(m_ui->messages[1].text, QString("Done."));
    QCOMPARE(m_host->rows, QStringList{zip + "/x.txt"});
    QVERIFY(!lexists(temp + "/tempUnzip"));
}

void TestListingRun::aRunWaitsWhileAnotherHoldsTheScratchFolder()
{
    // Another run (another window, quillfern-list) has the folder in use.
    ScratchLock other(scratchFolderPath());
    QVERIFY(other.acquire({}));
    touch(scratchFolderPath() + "/theirs.txt");
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    bool theirsKept = false;
    // Delivered while the run waits, as a repaint or click would be.
    QTimer::singleShot(300, this, [&] {
        theirsKept = QFile::exists(scratchFolderPath() + "/theirs.txt");
        QCOMPARE(m_host->waits, QStringList{scratchFolderPath()});
        QVERIFY(m_ui->messages.isEmpty());
        QCOMPARE(m_host->pointers, QList<int>{11});
        QCOMPARE(m_host->clears, 0);
        KillFolder(scratchFolderPath());
        other.release();
    });
    ScratchLock::Attempt atDone = ScratchLock::Attempt::HeldElsewhere;
    m_ui->onMessage = [&](const ShownMessage &) {
        atDone = ScratchLock(scratchFolderPath()).tryAcquire();
    };
    m_run->PushButton2_Click();
    QVERIFY(theirsKept);
    QCOMPARE(m_host->rows, QStringList{zip + "/x.txt"});
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
    QCOMPARE(m_host->waits.size(), 1);
    // Let go before the "Done." box, which may stay up a long time.
    QCOMPARE(atDone, ScratchLock::Attempt::Taken);
}

void TestListingRun::scratchFolderIsPrivateWhileInUse()
{
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    mode_t seen = 0;
    uid_t owner = 1;
    m_host->onRow = [&](const QString &) {
        struct stat st;
        QVERIFY(::lstat(scratchFolderPath().toLocal8Bit().constData(), &st) == 0);
        seen = st.st_mode;
        owner = st.st_uid;
    };
    m_run->PushButton2_Click();
    QVERIFY(S_ISDIR(seen));
    QCOMPARE(seen & 0777, mode_t(0700));
    QCOMPARE(owner, ::geteuid());
}

void TestListingRun::scratchLinkIsRemovedNotFollowed()
{
    QTemporaryDir elsewhere("/dev/shm/qf-else-XXXXXX");
    touch(elsewhere.filePath("precious.txt"));
    QVERIFY(::symlink(elsewhere.path().toLocal8Bit(), scratchFolderPath().toLocal8Bit()) == 0);
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->rows, QStringList{zip + "/x.txt"});
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"precious.txt"});
    QVERIFY(!lexists(scratchFolderPath()));
}

void TestListingRun::scratchThatCannotBeEmptiedIsNotExtractedInto()
{
    const QString held = scratchFolderPath() + "/held/stale.txt";
    touch(held);
    if (!chattr("+i", held))
        QSKIP("chattr +i is not available on this file system");
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip << zip;
    m_run->PushButton2_Click();
    chattr("-i", held);

    // The removal fails (its own report, line 104); the run goes on but
    // extracts nothing into the folder that still holds old files, and
    // says so once.
    const QStringList texts = m_ui->messageTexts();
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts[0].contains("modKillFolder.KillFolder at line 104"), qPrintable(texts[0]));
    QVERIFY2(texts[1].contains("could not be emptied"), qPrintable(texts[1]));
    QVERIFY2(texts[1].contains("Form1.PushButton2_Click at line 140"), qPrintable(texts[1]));
    QCOMPARE(texts[2], QString("Done."));
    QVERIFY(m_host->rows.isEmpty());
    QCOMPARE(m_run->skippedArchives(), 2);
    QCOMPARE(m_host->progress, QList<int>({50, 100, 0}));
}

void TestListingRun::someoneElsesScratchFolderIsNeverUsed()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    touch(scratchFolderPath() + "/theirs.txt");
    QVERIFY(::chown(scratchFolderPath().toLocal8Bit(), 65534, 65534) == 0);
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    m_run->PushButton2_Click();
    const QStringList texts = m_ui->messageTexts();
    QCOMPARE(texts.size(), 3);
    QVERIFY(texts[0].contains("modKillFolder.KillFolder at line 104"));
    QVERIFY2(texts[1].contains("belongs to another user"), qPrintable(texts[1]));
    QVERIFY(m_host->rows.isEmpty());
    QVERIFY(QFile::exists(scratchFolderPath() + "/theirs.txt"));
    QVERIFY(!QFile::exists(scratchFolderPath() + "/x.txt"));
    QCOMPARE(m_run->skippedArchives(), 1);
}

void TestListingRun::secondClickDuringARunStartsNothing()
{
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}, {"d/y.txt", "y"}});
    m_host->archives << zip << zip;
    int nested = 0;
    m_host->onRow = [&](const QString &) {
        QVERIFY(m_run->isRunning());
        ++nested;
        m_run->PushButton2_Click();
    };
    m_run->PushButton2_Click();
    QCOMPARE(nested, 4);
    QCOMPARE(m_host->clears, 1);
    QCOMPARE(m_host->rows.size(), 4);
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
    QCOMPARE(m_host->progress, QList<int>({50, 100, 0}));
}

void TestListingRun::secondClickFromTheMessagePumpStartsNothing()
{
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}, {"d/y.txt", "y"}});
    m_host->archives << zip;
    bool clicked = false;
    bool wasRunning = false;
    // Delivered by the walk's message pump, as a real click would be.
    QTimer::singleShot(0, this, [&] {
        clicked = true;
        wasRunning = m_run->isRunning();
        m_run->PushButton2_Click();
    });
    m_run->PushButton2_Click();
    QVERIFY(clicked);
    QVERIFY(wasRunning);
    QCOMPARE(m_host->clears, 1);
    QCOMPARE(sorted(m_host->rows), QStringList({zip + "/d/y.txt", zip + "/x.txt"}));
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
}

void TestListingRun::rowRemovedDuringTheRunIsSkipped()
{
    const QString a = makeZip("a.zip", {{"a.txt", "a"}});
    const QString b = makeZip("b.zip", {{"b.txt", "b"}});
    m_host->archives << a << b;
    // The user clears the archive list while the first archive is walked.
    m_host->onRow = [&](const QString &) { m_host->archives.clear(); };
    m_run->PushButton2_Click();
    // The second archive's row has gone: reported, and the first archive is
    // not listed again in its name.
    QCOMPARE(m_host->rows, QStringList{a + "/a.txt"});
    const QStringList texts = m_ui->messageTexts();
    QCOMPARE(texts.size(), 3);
    QVERIFY(texts[0].contains("at line 116"));
    QVERIFY(texts[1].startsWith("Index out of bounds"));
    QVERIFY(texts[1].contains("at line 118"));
    QCOMPARE(texts[2], QString("Done."));
}

QTEST_MAIN(TestListingRun)
#include "tst_listingrun.moc"
