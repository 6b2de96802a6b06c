// The lock that keeps the scratch folder to one run at a time.

#include "ErrorReport.h"
#include "ScratchLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// QFile::encodeName gives the path in the file system's encoding, and lstat does not follow links.
bool lexists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}
} // namespace

class TestScratchLock : public QObject {
    Q_OBJECT
private slots:
    void lockFileLiesBesideTheFolderOwnerOnly();
    void oneHolderAtATime();
    void aWaitingRunSaysSoOnceAndLetsMessagesThrough();
    void missingFolderIsLeftOrCreated();
    void lockPathThatIsNotOursIsRefused_data();
    void lockPathThatIsNotOursIsRefused();
};

void TestScratchLock::lockFileLiesBesideTheFolderOwnerOnly()
{
    QTemporaryDir dir;
    // With a umask of 0, the 0600 checked below comes from the lock's own mode alone.
    const mode_t old = ::umask(0);
    ScratchLock lock(dir.filePath("tempUnzip"));
    const bool taken = lock.acquire({});
    ::umask(old);
    QVERIFY(taken);
    QVERIFY(lock.isHeld());
    // The lock file sits beside the folder with ".lock" appended, not inside it.
    QCOMPARE(lock.path(), dir.filePath("tempUnzip.lock"));
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(lock.path()).constData(), &st) == 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // The scratch folder itself is the run's business, not the lock's.
    QVERIFY(!lexists(dir.filePath("tempUnzip")));
    // Releasing removes the lock file.
    lock.release();
    QVERIFY(!lexists(lock.path()));
}

void TestScratchLock::oneHolderAtATime()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("tempUnzip");
    ScratchLock second(folder);
    {
        ScratchLock first(folder);
        // tryAcquire returns at once, and two objects in one process still exclude each other.
        QCOMPARE(first.tryAcquire(), ScratchLock::Attempt::Taken);
        QCOMPARE(second.tryAcquire(), ScratchLock::Attempt::HeldElsewhere);
        QVERIFY(!second.isHeld());
        first.release();
        QCOMPARE(second.tryAcquire(), ScratchLock::Attempt::Taken);
        // Once second holds the lock, first is refused in its turn.
        QCOMPARE(first.tryAcquire(), ScratchLock::Attempt::HeldElsewhere);
        second.release();
        // first still holds the lock here and releases it when destroyed at the end of the block.
        QCOMPARE(first.tryAcquire(), ScratchLock::Attempt::Taken);
    }
    // Gone with its owner.
    QCOMPARE(second.tryAcquire(), ScratchLock::Attempt::Taken);
}

void TestScratchLock::aWaitingRunSaysSoOnceAndLetsMessagesThrough()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("tempUnzip");
    ScratchLock first(folder);
    QVERIFY(first.acquire({}));
    int notices = 0;
    bool releasedByMessage = false;
    // Delivered only if the wait lets messages through; a wait that blocked
    // would never end.
    QTimer::singleShot(300, this, [&] {
        QCOMPARE(notices, 1);
        releasedByMessage = true;
        first.release();
    });
    ScratchLock second(folder);
    // The callback is called once when the wait starts, not on each retry, and acquire returns
    // true once first lets go.
    QVERIFY(second.acquire([&] { ++notices; }));
    QVERIFY(releasedByMessage);
    QCOMPARE(notices, 1);
    QVERIFY(second.isHeld());
}

void TestScratchLock::missingFolderIsLeftOrCreated()
{
    QTemporaryDir dir;
    const QString temp = dir.filePath("not/there");
    ScratchLock lock(temp + "/tempUnzip");
    // A missing folder for the lock gives NoRoom, and the default acquire returns false without
    // creating anything.
    QCOMPARE(lock.tryAcquire(), ScratchLock::Attempt::NoRoom);
    QVERIFY(!lock.acquire({}));
    QVERIFY(!lexists(dir.filePath("not")));
    // With MissingFolder::Create, the missing "not/there" is made and the lock file placed in it.
    QVERIFY(lock.acquire({}, ScratchLock::MissingFolder::Create));
    QVERIFY(lexists(temp + "/tempUnzip.lock"));
}

void TestScratchLock::lockPathThatIsNotOursIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a link to a file") << "link" << "is a link";
    QTest::newRow("a link to nowhere") << "dangling" << "is a link";
    QTest::newRow("a folder") << "folder" << "cannot be opened";
    QTest::newRow("a pipe") << "pipe" << "is not a file";
    QTest::newRow("another user's file") << "foreign" << "belongs to another user";
    QTest::newRow("a hard link to a file of ours") << "hardlink" << "has other names";
    QTest::newRow("a file holding data") << "data" << "not a lock file";
}

void TestScratchLock::lockPathThatIsNotOursIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("precious.txt");
    const QString path = dir.filePath("tempUnzip.lock");
    const QByteArray native = QFile::encodeName(path);
    // These kinds write "keep": link and hardlink write it to the target elsewhere, the others to
    // the lock path itself.
    if (kind == "link" || kind == "foreign" || kind == "hardlink" || kind == "data") {
        QFile f(kind == "link" || kind == "hardlink" ? target : path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
        f.close();
        // The 0604 mode is checked unchanged at the end, showing acquire never took the file over.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    }
    if (kind == "hardlink")
        QVERIFY(::link(QFile::encodeName(target).constData(), native.constData()) == 0);
    else if (kind == "link" || kind == "dangling")
        QVERIFY(::symlink(QFile::encodeName(target).constData(), native.constData()) == 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "pipe")
        QVERIFY(::mkfifo(native.constData(), 0600) == 0);
    else if (kind == "foreign" && (::geteuid() != 0 || ::chown(native.constData(), 65534, 65534) != 0))
        QSKIP("needs root to give a file to another user");

    ScratchLock lock(dir.filePath("tempUnzip"));
    try {
        // Each kind must throw a RuntimeError whose description names both the reason and the lock
        // path.
        lock.acquire({});
        QFAIL("taken");
    } catch (const RuntimeError &e) {
        QVERIFY2(e.description().contains(why), qPrintable(e.description()));
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
    }
    QVERIFY(!lock.isHeld());
    // Never followed: the link's target is neither made nor changed.
    if (kind == "dangling")
        QVERIFY(!lexists(target));
    // Nor is the file there changed or removed.
    QVERIFY(lexists(path));
    // A dangling link, a folder and a pipe have no content to read back.
    if (kind != "dangling" && kind != "folder" && kind != "pipe") {
        const QString kept = kind == "link" || kind == "hardlink" ? target : path;
        QFile f(kept);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep"));
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(kept).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0604));
    }
}

QTEST_MAIN(TestScratchLock)
#include "tst_scratchlock.moc"
