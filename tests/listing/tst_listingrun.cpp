// The listing run against the real archive object and unzip32 library.

#include "TestFiles.h"
#include "FakeUi.h"
#include "ListingRun.h"
#include "ResultsUnzipEvents.h"
#include "ScratchFolder.h"
#include "ScratchLock.h"
#include "ListingRunFixture.h"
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

using testfiles::touch;

// Each test gets a fresh fixture through setUp in init and tearDown in cleanup. The fixture
// supplies m_run, m_host, m_ui, m_unzip, m_zips and m_temp.
class TestListingRun : public QObject, private ListingRunFixture<> {
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void emptyListDoesNothingAtAll();
    void oneArchiveEndToEnd();
    void progressValues_data();
    void progressValues();
    void staleScratchFolderIsRemovedFirst();
    void archiveListedTwiceGivesItsRowsTwice();
    void missingAndBrokenArchivesGiveNoRowsAndNoBox();
    void missingTempFolderIsReportedAt108AndTheRunGoesOn();
    void secondClickDuringARunStartsNothing();
    void secondClickFromTheMessagePumpStartsNothing();
    void rowRemovedDuringTheRunIsSkipped();
    void rowsCarrySizeAndTimeAsTheFileSystemHasThem();

};

void TestListingRun::emptyListDoesNothingAtAll()
{
    // An empty archive list must not touch even a stale scratch folder, and must leave the host
    // and the user interface untouched.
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
    // A row left from before must be cleared when the run starts.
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
    // Progress reaches 100, then resets to 0. The pointer is set to 11, then restored to 0 after
    // the box.
    QCOMPARE(m_host->progress, QList<int>({100, 0}));
    QCOMPARE(m_host->pointers, QList<int>({11, 11, 0}));
    QCOMPARE(m_unzip->ZipFile(), zip);
    QCOMPARE(m_unzip->UnzipFolder(), scratchFolderPath() + "/");
    QVERIFY(m_unzip->UseFolderNames());
    QVERIFY(m_unzip->OverwriteExisting());
    // After the run, the scratch folder is gone and the run reports no skipped archives.
    QVERIFY(!lexists(scratchFolderPath()));
    QVERIFY(!m_run->isRunning());
    QCOMPARE(m_run->skippedArchives(), 0);
}

void TestListingRun::progressValues_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("one") << 1 << QList<int>{100, 0};
    // Progress is 100*i/count rounded: 33.3 becomes 33 and 66.7 becomes 67.
    QTest::newRow("three") << 3 << QList<int>{33, 67, 100, 0};
    // For eight archives the exact halves round to even: 12.5 becomes 12, 37.5 becomes 38, 62.5
    // becomes 62 and 87.5 becomes 88.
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
    // A missing archive and a file that is not a zip still count toward progress, but give no rows
    // and no message box.
    QCOMPARE(m_host->progress, QList<int>({33, 67, 100, 0}));
}

void TestListingRun::missingTempFolderIsReportedAt108AndTheRunGoesOn()
{
    const QString temp = m_temp->filePath("not/there");
    // TEMP points at a folder that does not exist, so the run first reports an error in a box and
    // then carries on.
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
    // The error box comes first and "Done." comes second. The archive is still listed and its
    // scratch folder removed afterwards.
    QVERIFY2(m_ui->messages[0].text.contains("in Marrowby11/7/2013.Form1.PushButton2_Click at line 108\r\r"),
             qPrintable(m_ui->messages[0].text));
    QCOMPARE(m_ui->messages[1].text, QString("Done."));
    QCOMPARE(m_host->rows, QStringList{zip + "/x.txt"});
    QVERIFY(!lexists(temp + "/tempUnzip"));
}

void TestListingRun::secondClickDuringARunStartsNothing()
{
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}, {"d/y.txt", "y"}});
    m_host->archives << zip << zip;
    int nested = 0;
    // A click made from inside each of the four rows must not start a second run. There is one
    // clear, one set of progress values, and one "Done.".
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
    // There are two archives, so progress goes 50, then 100, then the reset to 0.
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
    // Rows are sorted here, so only which rows appear is compared, not their order.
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
    // This gives two error boxes, the second an "Index out of bounds" error, then "Done.". No
    // further rows are added.
    QVERIFY(texts[0].contains("at line 116"));
    QVERIFY(texts[1].startsWith("Index out of bounds"));
    QVERIFY(texts[1].contains("at line 118"));
    QCOMPARE(texts[2], QString("Done."));
}

// Every row's size and time are those a stat of its file in the scratch
// folder reads while the row is handed on.
void TestListingRun::rowsCarrySizeAndTimeAsTheFileSystemHasThem()
{
    const QString zip = makeZip("t.zip", {{"top.txt", "top"},
                                          {"a/b/deflated.txt", QByteArray(50000, 'd')},
                                          {"a/stored.bin", "stored bytes", false, false},
                                          {"a/empty", ""},
                                          {"a/link", "a/stored.bin", true},
                                          {"a/b/\xc3\xbc \xe6\x97\xa5.txt", "utf-8 name"}});
    m_host->archives << zip;
    int checked = 0;
    m_host->onFound = [&](const FoundFile &file) {
        struct stat st;
        // stat, not lstat, is used, so a link's row is compared with the size and time of the file
        // the link leads to.
        const QByteArray path = QFile::encodeName(scratchFolderPath() + '/' + file.inner);
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(file.size, qint64(st.st_size));
        QCOMPARE(file.modified, qint64(st.st_mtime));
        ++checked;
    };
    m_run->PushButton2_Click();
    // All six entries, including the empty file, the link and the UTF-8 name, must reach onFound
    // and become rows.
    QCOMPARE(checked, 6);
    QCOMPARE(m_host->rows.size(), 6);
}

QTEST_MAIN(TestListingRun)
#include "tst_listingrun.moc"
