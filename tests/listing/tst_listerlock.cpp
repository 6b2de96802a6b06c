// The command-line lister against a scratch lock file another user planted:
// two real listings, run as a user of their own, and neither may take the
// tree of a third away.

#include "TestFiles.h"
#include "ZipBuilder.h"
#include "ListerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::touch;

namespace {

// Each data row plants one kind of lock file beside the scratch folder as root, then runs two
// listings as kUser, which must both refuse and leave kUser's scratch tree as it was.
class TestListerLock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // m_program is the lister in the build folder. The test never runs it from there: each row
        // copies it and its library to a folder kUser can reach.
        m_program = listerProgram();
        QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    }
    void anotherUsersLockStopsBothListings_data();
    void anotherUsersLockStopsBothListings();

private:
    QString m_program;
};

// The why column is the text the lister must print right after "The lock file <path> " for that
// kind of lock file.
void TestListerLock::anotherUsersLockStopsBothListings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a file anyone may write") << "writable" << "belongs to another user";
    QTest::newRow("an unreadable file") << "unreadable" << "cannot be opened: Permission denied";
    QTest::newRow("a link to a file of the user's") << "link" << "is a link";
    QTest::newRow("a pipe") << "pipe" << "is not a file";
    QTest::newRow("a hard link to a file of the user's") << "hardlink" << "has other names";
}

// Root plants the lock file in a TEMP every user may write in; the two
// listings run as another user, who owns the scratch folder and the tree
// of a third listing in it. Neither may take that tree away.
void TestListerLock::anotherUsersLockStopsBothListings()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // Root is needed to chown files to kUser, to plant root-owned lock files, and for setgroups,
    // setgid and setuid in the child.
    if (::geteuid() != 0)
        QSKIP("needs root to plant a lock file of another user and run the lister as a user");
    constexpr uid_t kUser = 65534;
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}}));
    QTemporaryDir temp("/dev/shm/qf-cli-XXXXXX");
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    // The folder holding the zip gets 0755 so kUser can read a.zip. temp gets 0777 so, like a
    // shared TEMP, every user may create files in it.
    QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0777) == 0);
    const QString scratch = temp.filePath("tempUnzip");
    const QString users = temp.filePath("users.txt");
    touch(scratch + "/running.txt");
    touch(users);
    // The scratch folder, its running.txt and users.txt all belong to kUser. This is the tree the
    // third listing owns, and the checks at the end look for it unchanged.
    for (const QString &path : {scratch, scratch + "/running.txt", users})
        QVERIFY(::chown(QFile::encodeName(path).constData(), kUser, kUser) == 0);
    QVERIFY(::chmod(QFile::encodeName(users).constData(), 0644) == 0);

    const QByteArray lock = QFile::encodeName(scratch + ".lock");
    // For "writable", the lock is root's with mode 0666. For "unreadable", it is root's with mode
    // 0600, so kUser cannot open it.
    if (kind == "writable" || kind == "unreadable") {
        touch(QString::fromLocal8Bit(lock));
        QVERIFY(::chmod(lock.constData(), kind == "writable" ? 0666 : 0600) == 0);
    } else if (kind == "link") {
        // The symlink points at users.txt, a file kUser owns, so following it would reach a real
        // file of that user.
        QVERIFY(::symlink(QFile::encodeName(users).constData(), lock.constData()) == 0);
    } else if (kind == "pipe") {
        QVERIFY(::mkfifo(lock.constData(), 0666) == 0);
        // mkfifo's mode is reduced by the umask, so the explicit chmod makes the pipe 0666
        // whatever the umask is.
        QVERIFY(::chmod(lock.constData(), 0666) == 0);
    } else {
        // The hard link gives users.txt a second name, the lock path, so the lock looks like a
        // regular file owned by kUser.
        QVERIFY(::link(QFile::encodeName(users).constData(), lock.constData()) == 0);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", temp.path());
    env.remove("DISPLAY");
    const auto asUser = [&env](QProcess &p) {
        p.setProcessEnvironment(env);
        // The modifier runs in the child between fork and exec. Groups are dropped first and the
        // uid last, because once setuid succeeds the child can no longer change its groups. On any
        // failure the child exits with 99 instead of running the lister as root.
        p.setChildProcessModifier([] {
            const gid_t group = kUser;
            if (::setgroups(1, &group) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                ::_exit(99);
        });
    };
    // The build folder may lie in a home only root may enter: the lister and
    // its library are copied where the other user may run them.
    QTemporaryDir bin("/dev/shm/qf-bin-XXXXXX");
    const QString program = bin.filePath("quillfern-list");
    const QString library = QFileInfo(m_program).dir().filePath("libunzip32.so");
    QVERIFY(QFile::copy(m_program, program));
    QVERIFY(QFile::copy(library, bin.filePath("libunzip32.so")));
    for (const QString &path : {bin.path(), program, bin.filePath("libunzip32.so")})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    // The probe runs --help as kUser. If the copied lister or libunzip32.so cannot run for that
    // user, the test skips instead of failing on the real check.
    QProcess probe;
    asUser(probe);
    probe.start(program, {"--help"});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(qPrintable("the lister cannot run as uid 65534 here: " + probe.errorString() + " "
                         + QString::fromUtf8(probe.readAllStandardError())));
    // Both listings are started before either is waited on, so they meet the same lock at the same
    // time.
    QProcess a, b;
    for (QProcess *p : {&a, &b}) {
        asUser(*p);
        p->start(program, {dir.filePath("a.zip")});
        QVERIFY(p->waitForStarted());
    }
    for (QProcess *p : {&a, &b}) {
        QVERIFY(p->waitForFinished(60000));
        const QString err = QString::fromUtf8(p->readAllStandardError());
        // Both listings must exit with 3, write no rows to standard output, and name the lock file
        // and the archive they refused.
        QCOMPARE(p->exitCode(), 3);
        QCOMPARE(p->readAllStandardOutput(), QByteArray());
        QVERIFY2(err.contains("The lock file " + QString::fromLocal8Bit(lock) + " " + why), qPrintable(err));
        QVERIFY2(err.contains(dir.filePath("a.zip") + ": not listed: the scratch folder could not be used"),
                 qPrintable(err));
    }
    // The scratch folder must still hold only running.txt: neither listing emptied or removed it.
    QCOMPARE(QDir(scratch).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"running.txt"});
    struct stat st;
    // lstat is used so a planted link is checked as itself, not as its target. The stat of
    // users.txt must still show mode 0644 and owner kUser, so nothing was changed through the link
    // or the second name.
    QVERIFY(::lstat(lock.constData(), &st) == 0);
    QVERIFY(::stat(QFile::encodeName(users).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
    QCOMPARE(st.st_uid, kUser);
}

} // namespace

QTEST_GUILESS_MAIN(TestListerLock)
#include "tst_listerlock.moc"
