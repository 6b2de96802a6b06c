// The listing run and its scratch folder: waiting for another run, keeping
// the folder private, links, folders that cannot be emptied, and folders of
// someone else.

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

// Each test slot drives one listing run through PushButton2_Click and then checks what the
// fixture's fake host and UI recorded: rows, waits, messages, progress and the per-archive
// accounts.
class TestListingRunScratch : public QObject, private ListingRunFixture<> {
    Q_OBJECT
private slots:
    // Runs before every test slot, so each test starts from the fixture's fresh scratch folder,
    // host and UI.
    void init() { setUp(); }
    // Runs after every test slot, including one that was skipped or failed part way.
    void cleanup() { tearDown(); }
    void aRunWaitsWhileAnotherHoldsTheScratchFolder();
    void scratchFolderIsPrivateWhileInUse();
    void scratchLinkIsRemovedNotFollowed();
    void scratchThatCannotBeEmptiedIsNotExtractedInto();
    void someoneElsesScratchFolderIsNeverUsed();
    void aLockThatCannotBeHeldLeavesTheFolderAlone_data();
    void aLockThatCannotBeHeldLeavesTheFolderAlone();
};

// The run must wait for the lock without touching the folder, keep the UI responsive during the
// wait, and release the lock before showing its final message.
void TestListingRunScratch::aRunWaitsWhileAnotherHoldsTheScratchFolder()
{
    // Another run (another window, quillfern-list) has the folder in use.
    ScratchLock other(scratchFolderPath());
    // Taking the lock before the click is what forces the run into its wait.
    QVERIFY(other.acquire({}));
    // This file stands for the other run's work. A run that cleared the folder without holding the
    // lock would delete it.
    touch(scratchFolderPath() + "/theirs.txt");
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    bool theirsKept = false;
    // Delivered while the run waits, as a repaint or click would be.
    QTimer::singleShot(300, this, [&] {
        theirsKept = QFile::exists(scratchFolderPath() + "/theirs.txt");
        // While it waits, the run has recorded exactly one wait on the scratch path. It has shown
        // no message and cleared nothing, and the other run's file is still there.
        QCOMPARE(m_host->waits, QStringList{scratchFolderPath()});
        QVERIFY(m_ui->messages.isEmpty());
        QCOMPARE(m_host->pointers, QList<int>{11});
        QCOMPARE(m_host->clears, 0);
        // The folder is removed and only then is the lock let go, so the run's wait ends on a
        // folder it must set up again.
        KillFolder(scratchFolderPath());
        other.release();
    });
    // The value starts as HeldElsewhere, so if no message is ever shown, the final check fails.
    ScratchLock::Attempt atDone = ScratchLock::Attempt::HeldElsewhere;
    // The lock is tried at the moment a message box appears. Getting Taken there shows that the
    // run had already released the lock by then.
    m_ui->onMessage = [&](const ShownMessage &) {
        atDone = ScratchLock(scratchFolderPath()).tryAcquire();
    };
    // The call returns only after the run has finished, and the timer has fired inside its wait.
    m_run->PushButton2_Click();
    QVERIFY(theirsKept);
    QCOMPARE(m_host->rows, QStringList{zip + "/x.txt"});
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
    // However long the wait lasted, it is recorded once.
    QCOMPARE(m_host->waits.size(), 1);
    // Let go before the "Done." box, which may stay up a long time.
    QCOMPARE(atDone, ScratchLock::Attempt::Taken);
}

// The folder's mode and owner are checked while the run is using it, not after cleanup has removed
// it.
void TestListingRunScratch::scratchFolderIsPrivateWhileInUse()
{
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    // seen starts at 0, which fails S_ISDIR unless onRow ran at least once.
    mode_t seen = 0;
    uid_t owner = 1;
    m_host->onRow = [&](const QString &) {
        struct stat st;
        // lstat does not follow a link, so S_ISDIR below proves a real folder sits at the path.
        QVERIFY(::lstat(scratchFolderPath().toLocal8Bit().constData(), &st) == 0);
        seen = st.st_mode;
        owner = st.st_uid;
    };
    m_run->PushButton2_Click();
    QVERIFY(S_ISDIR(seen));
    // Masking with 0777 keeps only the permission bits. 0700 means only the owner can read, write
    // or enter the folder.
    QCOMPARE(seen & 0777, mode_t(0700));
    QCOMPARE(owner, ::geteuid());
}

void TestListingRunScratch::scratchLinkIsRemovedNotFollowed()
{
    // The target lies outside the scratch folder's tree, so any deletion there could only come
    // through the link.
    QTemporaryDir elsewhere("/dev/shm/qf-else-XXXXXX");
    touch(elsewhere.filePath("precious.txt"));
    // The scratch path is made a symbolic link before the run starts.
    QVERIFY(::symlink(elsewhere.path().toLocal8Bit(), scratchFolderPath().toLocal8Bit()) == 0);
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->rows, QStringList{zip + "/x.txt"});
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
    // The target still holds only precious.txt, so clearing the scratch folder did not reach
    // through the link.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"precious.txt"});
    // lexists checks the name itself, so even a dangling link left behind would fail this.
    QVERIFY(!lexists(scratchFolderPath()));
}

void TestListingRunScratch::scratchThatCannotBeEmptiedIsNotExtractedInto()
{
    // The file sits one folder down, so emptying the scratch folder has to recurse and then fails
    // there.
    const QString held = scratchFolderPath() + "/held/stale.txt";
    touch(held);
    // An immutable file cannot be removed even by its owner, which makes the folder impossible to
    // empty.
    if (!chattr("+i", held))
        QSKIP("chattr +i is not available on this file system");
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    // Two archives are given, so the checks can show that both are skipped but the problem is
    // reported only once.
    m_host->archives << zip << zip;
    m_run->PushButton2_Click();
    // The flag is cleared right after the run so that tearDown can remove the file.
    chattr("-i", held);

    // The removal fails (its own report, line 104); the run goes on but
    // extracts nothing into the folder that still holds old files, and
    // says so once.
    const QStringList texts = m_ui->messageTexts();
    // The expected messages are three: the removal's own error report, one "could not be emptied"
    // report for both archives, and "Done.".
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts[0].contains("modKillFolder.KillFolder at line 104"), qPrintable(texts[0]));
    QVERIFY2(texts[1].contains("could not be emptied"), qPrintable(texts[1]));
    QVERIFY2(texts[1].contains("Form1.PushButton2_Click at line 140"), qPrintable(texts[1]));
    QCOMPARE(texts[2], QString("Done."));
    QVERIFY(m_host->rows.isEmpty());
    QCOMPARE(m_run->skippedArchives(), 2);
    // With two archives, progress steps to 50 after the first and 100 after the second, then
    // resets to 0 at the end, even though nothing was extracted.
    QCOMPARE(m_host->progress, QList<int>({50, 100, 0}));
}

void TestListingRunScratch::someoneElsesScratchFolderIsNeverUsed()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    touch(scratchFolderPath() + "/theirs.txt");
    // Only root may give a folder to another uid and gid, which is why the test is skipped
    // otherwise.
    QVERIFY(::chown(scratchFolderPath().toLocal8Bit(), 65534, 65534) == 0);
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip;
    m_run->PushButton2_Click();
    const QStringList texts = m_ui->messageTexts();
    QCOMPARE(texts.size(), 3);
    QVERIFY(texts[0].contains("modKillFolder.KillFolder at line 104"));
    QVERIFY2(texts[1].contains("belongs to another user"), qPrintable(texts[1]));
    QVERIFY(m_host->rows.isEmpty());
    // The other user's file stays, and nothing was extracted into their folder.
    QVERIFY(QFile::exists(scratchFolderPath() + "/theirs.txt"));
    QVERIFY(!QFile::exists(scratchFolderPath() + "/x.txt"));
    QCOMPARE(m_run->skippedArchives(), 1);
}

// Each row puts a different non-regular entry at the lock file's name, paired with the reason text
// the run is expected to give.
void TestListingRunScratch::aLockThatCannotBeHeldLeavesTheFolderAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a link") << "link" << "is a link";
    QTest::newRow("a pipe") << "pipe" << "is not a file";
    QTest::newRow("a hard link to a file of ours") << "hardlink" << "has other names";
}

// When the ".lock" name next to the scratch folder cannot serve as a lock, the run must skip every
// archive and leave both the folder and that name untouched.
void TestListingRunScratch::aLockThatCannotBeHeldLeavesTheFolderAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // The tree of another run, which holds the folder without a lock file
    // of its own since something else took the name.
    touch(scratchFolderPath() + "/running.txt");
    // The target lies in m_zips, a folder the test owns, so the link and the hard link point at a
    // file of ours.
    const QString other = m_zips->filePath("other.txt");
    touch(other);
    const QByteArray lock = QFile::encodeName(scratchFolderPath() + ".lock");
    // "link" makes a symbolic link, "pipe" makes a FIFO, and the remaining kind makes a second
    // hard link, giving the file two names.
    if (kind == "link")
        QVERIFY(::symlink(QFile::encodeName(other).constData(), lock.constData()) == 0);
    else if (kind == "pipe")
        QVERIFY(::mkfifo(lock.constData(), 0600) == 0);
    else
        QVERIFY(::link(QFile::encodeName(other).constData(), lock.constData()) == 0);
    const QString zip = makeZip("a.zip", {{"x.txt", "x"}});
    m_host->archives << zip << zip;
    m_run->PushButton2_Click();

    const QStringList texts = m_ui->messageTexts();
    // Only two messages appear: the refusal with its reason, said once for both archives, and then
    // "Done.".
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].contains(why) && texts[0].contains("Form1.PushButton2_Click at line 104"),
             qPrintable(texts[0]));
    QCOMPARE(texts[1], QString("Done."));
    QVERIFY(m_host->rows.isEmpty());
    // The other run's tree is left exactly as it was.
    QCOMPARE(QDir(scratchFolderPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"running.txt"});
    // The entry at the lock name is not removed either.
    QVERIFY(lexists(QString::fromLocal8Bit(lock)));
    QCOMPARE(m_run->skippedArchives(), 2);
    // Each of the two archives gets its own account, and each is marked incomplete with the same
    // reason.
    QCOMPARE(m_run->accounts().size(), 2);
    for (const ArchiveAccount &account : m_run->accounts()) {
        QVERIFY(!account.complete());
        QVERIFY2(account.summary().contains("the scratch folder could not be used"),
                 qPrintable(account.summary()));
    }
}

QTEST_MAIN(TestListingRunScratch)
#include "tst_listingrunscratch.moc"
