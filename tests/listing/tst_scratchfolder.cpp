// The scratch folder: where it lies, its privacy, and KillFolder.

#include "TestFiles.h"
#include "ErrorReport.h"
#include "FakeUi.h"
#include "ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using testfiles::touch;

namespace {

// lstat looks at the path itself, so a link counts as present even when its target is missing.
bool lexists(const QString &path)
{
    struct stat st;
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

// Gives only the permission and special bits of the path itself, never those of a link's target.
mode_t modeOf(const QString &path)
{
    struct stat st;
    ::lstat(path.toLocal8Bit().constData(), &st);
    return st.st_mode & 07777;
}

// Sets an environment variable for one test and puts it back.
class Variable {
public:
    // The constructor records whether the variable was set and its old value before changing it;
    // set = false unsets it instead of setting it to empty.
    Variable(const char *name, const QByteArray &value, bool set = true)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (set)
            qputenv(m_name, value);
        else
            qunsetenv(m_name);
    }
    ~Variable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // string literal.
    const char *m_name;
    // This is kept apart from m_old because qgetenv returns an empty array both for an unset
    // variable and for one set to empty.
    bool m_had;
    QByteArray m_old;
};

class TempVariable : public Variable {
public:
    // Ties the name to TEMP, the variable scratchFolderPath reads first.
    explicit TempVariable(const QByteArray &value, bool set = true) : Variable("TEMP", value, set) {}
};

// Returns true only if chattr started, ended normally and exited with 0; if it cannot start,
// waitForFinished returns false.
bool chattr(const QString &flag, const QString &path)
{
    QProcess p;
    p.start("chattr", {flag, path});
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

class TestScratchFolder : public QObject {
    Q_OBJECT
private slots:
    void placeFollowsTemp_data();
    void placeFollowsTemp();
    void withoutCacheVariableTheHomeCacheIsUsed();
    void unsafeCacheFolderIsNotUsed_data();
    void unsafeCacheFolderIsNotUsed();
    void directoryExists();
    void killFolderOnMissingPathDoesNothing();
    void killFolderWithOrWithoutTrailingSeparator_data();
    void killFolderWithOrWithoutTrailingSeparator();
    void killFolderRemovesReadOnlyFilesAndFolders();
    void killFolderRemovesLinksWithoutFollowing();
    void killFolderOnALinkRemovesOnlyTheLink();
    void killFolderRemovesDeepTrees();
    void killFolderFailureIsReportedAtLine104();
    void killFolderLeavesSomeoneElsesFolderAlone();
    void createdFolderIsOwnerOnly();
    void createFailsWithoutParent();
    void prepareCreatesMissingParents();
    void prepareReplacesALink();
    void prepareRefusesWhatIsNotOurs_data();
    void prepareRefusesWhatIsNotOurs();
};

void TestScratchFolder::placeFollowsTemp_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("temp");
    // "CACHE" in the expected column is replaced by the temporary cache folder's path before
    // comparing.
    QTest::addColumn<QString>("expected");  // CACHE: the user's cache folder
    QTest::newRow("TEMP set") << true << QByteArray("/dev/shm/t") << "/dev/shm/t/tempUnzip";
    QTest::newRow("TEMP with trailing separator") << true << QByteArray("/dev/shm/t/") << "/dev/shm/t/tempUnzip";
    // With TEMP at the root, no separator is doubled: the result is "/tempUnzip".
    QTest::newRow("TEMP is the root") << true << QByteArray("/") << "/tempUnzip";
    // An empty TEMP is treated like an unset one and falls back to the cache folder.
    QTest::newRow("TEMP empty") << true << QByteArray() << "CACHE/quillfern/tempUnzip";
    QTest::newRow("TEMP unset") << false << QByteArray() << "CACHE/quillfern/tempUnzip";
}

void TestScratchFolder::placeFollowsTemp()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, temp);
    QFETCH(QString, expected);
    QTemporaryDir cache;
    Variable xdg("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    TempVariable env(temp, set);
    // With TEMP unset and XDG_CACHE_HOME at C, the expected path becomes C/quillfern/tempUnzip.
    QCOMPARE(scratchFolderPath(), QString(expected).replace("CACHE", cache.path()));
    // A usable place gives an empty notice.
    QCOMPARE(sharedScratchNotice(), QString());
    // Only the cache fallback makes the quillfern folder, and it must be ours with mode 0700.
    if (expected.startsWith("CACHE")) {
        QVERIFY(isOwnFolder(cache.filePath("quillfern")));
        QCOMPARE(modeOf(cache.filePath("quillfern")), mode_t(0700));
    }
}

void TestScratchFolder::withoutCacheVariableTheHomeCacheIsUsed()
{
    QTemporaryDir home;
    // With XDG_CACHE_HOME unset, HOME/.cache takes its place.
    Variable xdg("XDG_CACHE_HOME", QByteArray(), false);
    Variable homeVar("HOME", home.path().toLocal8Bit());
    TempVariable env(QByteArray(), false);
    QCOMPARE(scratchFolderPath(), home.path() + "/.cache/quillfern/tempUnzip");
    QVERIFY(isOwnFolder(home.filePath(".cache/quillfern")));
}

void TestScratchFolder::unsafeCacheFolderIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a link") << "link" << "is a link";
    QTest::newRow("a file") << "file" << "is not a folder";
    QTest::newRow("another user's folder") << "foreign" << "belongs to another user";
}

// Each kind puts something at the quillfern name in the cache folder that must be neither used nor
// changed.
void TestScratchFolder::unsafeCacheFolderIsNotUsed()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    const QString ours = cache.filePath("quillfern");
    if (kind == "link") {
        QVERIFY(::symlink(elsewhere.path().toLocal8Bit(), ours.toLocal8Bit()) == 0);
    } else if (kind == "file") {
        touch(ours);
    } else {
        // Giving a folder to another uid needs root, so other users skip this row.
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QVERIFY(QDir().mkdir(ours));
        QVERIFY(::chown(ours.toLocal8Bit(), 65534, 65534) == 0);
        QVERIFY(::chmod(ours.toLocal8Bit(), 0755) == 0);
    }
    Variable xdg("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    TempVariable env(QByteArray(), false);
    // Not followed, not taken over: the shared temporary folder as before.
    QCOMPARE(scratchFolderPath(), QDir::tempPath() + "/tempUnzip");
    // And the run can say why.
    QCOMPARE(sharedScratchNotice(), ours + " " + why + "; the scratch folder lies in the shared "
                                        + QDir::tempPath() + " instead");
    // An empty target folder shows the link was not followed into.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    // The foreign folder keeps mode 0755, so nothing was made owner-only in someone else's folder.
    if (kind == "foreign")
        QCOMPARE(modeOf(ours), mode_t(0755));
}

void TestScratchFolder::directoryExists()
{
    QTemporaryDir dir;
    touch(dir.filePath("file"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(::symlink(dir.filePath("folder").toLocal8Bit(), dir.filePath("link").toLocal8Bit()) == 0);
    // DirectoryExists follows links, so a link to a folder counts, while a file, a missing path
    // and an empty path do not.
    QVERIFY(DirectoryExists(dir.filePath("folder")));
    QVERIFY(DirectoryExists(dir.filePath("link")));
    QVERIFY(!DirectoryExists(dir.filePath("file")));
    QVERIFY(!DirectoryExists(dir.filePath("missing")));
    QVERIFY(!DirectoryExists(QString()));
}

void TestScratchFolder::killFolderOnMissingPathDoesNothing()
{
    FakeUi fake;
    QTemporaryDir dir;
    touch(dir.filePath("file"));
    // A missing path and a plain file are both left alone with no message shown.
    KillFolder(dir.filePath("missing"));
    KillFolder(dir.filePath("file"));
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(QFile::exists(dir.filePath("file")));
}

void TestScratchFolder::killFolderWithOrWithoutTrailingSeparator_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("without") << "";
    QTest::newRow("with") << "/";
}

void TestScratchFolder::killFolderWithOrWithoutTrailingSeparator()
{
    FakeUi fake;
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    touch(dir.filePath("gone/a.txt"));
    // A trailing separator must not change what is removed.
    KillFolder(dir.filePath("gone") + suffix);
    QVERIFY(!lexists(dir.filePath("gone")));
    QVERIFY(fake.messages.isEmpty());
}

void TestScratchFolder::killFolderRemovesReadOnlyFilesAndFolders()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString root = dir.filePath("tempUnzip");
    // Files without write permission can still be unlinked, since removal needs write permission
    // on the folder that holds them.
    touch(root + "/ro.txt", QFile::ReadOwner);
    touch(root + "/a/b/c/ro.txt", QFile::ReadOwner);
    touch(root + "/locked/inner/x.txt");
    // These 0500 folders lack write permission, so KillFolder must make them writable again before
    // it can empty them.
    QVERIFY(::chmod((root + "/locked/inner").toLocal8Bit(), 0500) == 0);
    QVERIFY(::chmod((root + "/locked").toLocal8Bit(), 0500) == 0);
    KillFolder(root);
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(!lexists(root));
}

void TestScratchFolder::killFolderRemovesLinksWithoutFollowing()
{
    FakeUi fake;
    QTemporaryDir outside;
    touch(outside.filePath("keep/precious.txt"));
    QTemporaryDir dir;
    const QString root = dir.filePath("tempUnzip");
    touch(root + "/f.txt");
    // Links to an outside folder and an outside file must be unlinked, not descended into or
    // emptied.
    QVERIFY(::symlink(outside.filePath("keep").toLocal8Bit(), (root + "/dirlink").toLocal8Bit()) == 0);
    QVERIFY(::symlink(outside.filePath("keep/precious.txt").toLocal8Bit(),
                      (root + "/filelink").toLocal8Bit()) == 0);
    KillFolder(root);
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(!lexists(root));
    QVERIFY(QFile::exists(outside.filePath("keep/precious.txt")));
}

void TestScratchFolder::killFolderOnALinkRemovesOnlyTheLink()
{
    FakeUi fake;
    QTemporaryDir outside;
    touch(outside.filePath("precious.txt"));
    QTemporaryDir dir;
    const QString root = dir.filePath("tempUnzip");
    // The root is itself a link, and the trailing "/" passed below would resolve through it, yet
    // only the link may go.
    QVERIFY(::symlink(outside.path().toLocal8Bit(), root.toLocal8Bit()) == 0);
    KillFolder(root + "/");
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(!lexists(root));
    QVERIFY(QFile::exists(outside.filePath("precious.txt")));
}

void TestScratchFolder::killFolderRemovesDeepTrees()
{
    FakeUi fake;
    // Builds 1801 nested folders counting the root, with one file at the bottom.
    QTemporaryDir dir("/dev/shm/qf-kill-XXXXXX");
    const QString root = dir.filePath("tempUnzip");
    QString path = root;
    QVERIFY(::mkdir(path.toLocal8Bit(), 0700) == 0);
    for (int i = 0; i < 1800; ++i) {
        path += "/d";
        QVERIFY(::mkdir(path.toLocal8Bit(), 0700) == 0);
    }
    touch(path + "/leaf.txt");
    KillFolder(root);
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(!lexists(root));
}

void TestScratchFolder::killFolderFailureIsReportedAtLine104()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString root = dir.filePath("tempUnzip");
    touch(root + "/stuck/held.txt");
    touch(root + "/other/free.txt");
    // An immutable file cannot be unlinked even by its owner; where the file system or privileges
    // do not allow the flag, the slot skips.
    if (!chattr("+i", root + "/stuck/held.txt"))
        QSKIP("chattr +i is not available on this file system");
    KillFolder(root);
    // The flag is cleared so QTemporaryDir can remove the tree afterwards.
    chattr("-i", root + "/stuck/held.txt");
    // The stuck file and the folders above it all fail, yet only one message is shown.
    QCOMPARE(fake.messages.size(), 1);
    const ShownMessage &m = fake.messages.first();
    QCOMPARE(m.title, QString("Application Error"));
    QCOMPARE(m.style, 48);
    QVERIFY2(m.text.contains("\r\nin Marrowby11/7/2013.modKillFolder.KillFolder at line 104\r\r"),
             qPrintable(m.text));
    // The message opens with the system's error text.
    QVERIFY(m.text.startsWith("Permission denied"));
    // Whatever could be removed is gone; the rest stays.
    QVERIFY(!lexists(root + "/other"));
    // Removal goes on past the failure: "other" is gone while the held file stays.
    QVERIFY(QFile::exists(root + "/stuck/held.txt"));
}

void TestScratchFolder::killFolderLeavesSomeoneElsesFolderAlone()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    FakeUi fake;
    QTemporaryDir dir;
    const QString root = dir.filePath("tempUnzip");
    touch(root + "/theirs.txt");
    // The root now belongs to another uid, so KillFolder must report it and keep the file inside.
    QVERIFY(::chown(root.toLocal8Bit(), 65534, 65534) == 0);
    KillFolder(root);
    QCOMPARE(fake.messages.size(), 1);
    QVERIFY(fake.messages[0].text.contains("at line 104"));
    QVERIFY(QFile::exists(root + "/theirs.txt"));
}

void TestScratchFolder::createdFolderIsOwnerOnly()
{
    QTemporaryDir dir;
    // A umask of 0 means only createScratchFolder's own mode shapes the result, so 0700 shows the
    // folder is asked for as owner-only.
    const mode_t old = ::umask(0);
    createScratchFolder(dir.filePath("tempUnzip"));
    ::umask(old);
    QCOMPARE(modeOf(dir.filePath("tempUnzip")), mode_t(0700));
    QVERIFY(isOwnFolder(dir.filePath("tempUnzip")));
}

void TestScratchFolder::createFailsWithoutParent()
{
    QTemporaryDir dir;
    try {
        // createScratchFolder makes no missing parents: it throws a description starting "Path not
        // found" and leaves nothing behind.
        createScratchFolder(dir.filePath("missing/tempUnzip"));
        QFAIL("no failure");
    } catch (const RuntimeError &e) {
        QVERIFY(e.description().startsWith("Path not found"));
    }
    QVERIFY(!lexists(dir.filePath("missing")));
}

void TestScratchFolder::prepareCreatesMissingParents()
{
    QTemporaryDir dir;
    const QString scratch = dir.filePath("no/such/temp/tempUnzip");
    // Unlike createScratchFolder, prepareScratchFolder makes the missing parents "no/such/temp".
    prepareScratchFolder(scratch);
    QVERIFY(isOwnFolder(scratch));
    QCOMPARE(modeOf(scratch), mode_t(0700));
    // Ready twice in a row: an empty folder of ours is fine.
    prepareScratchFolder(scratch);
}

void TestScratchFolder::prepareReplacesALink()
{
    QTemporaryDir outside;
    touch(outside.filePath("precious.txt"));
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    QVERIFY(::symlink(outside.path().toLocal8Bit(), scratch.toLocal8Bit()) == 0);
    // The link in the scratch folder's place is replaced by a new empty folder of ours, and its
    // target is untouched.
    prepareScratchFolder(scratch);
    QVERIFY(isOwnFolder(scratch));
    QVERIFY(QDir(scratch).isEmpty());
    QVERIFY(QFile::exists(outside.filePath("precious.txt")));
}

void TestScratchFolder::prepareRefusesWhatIsNotOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file in its place") << "file";
    QTest::newRow("left-over files") << "leftovers";
    QTest::newRow("another user's folder") << "foreign";
}

void TestScratchFolder::prepareRefusesWhatIsNotOurs()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString scratch = dir.filePath("tempUnzip");
    if (kind == "file") {
        touch(scratch);
    } else {
        touch(scratch + "/old.txt");
        if (kind == "foreign") {
            if (::geteuid() != 0)
                QSKIP("needs root to give a folder to another user");
            QVERIFY(::chown(scratch.toLocal8Bit(), 65534, 65534) == 0);
        }
    }
    // Every kind throws, and the file, the leftover or the foreign content stays where it was.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, prepareScratchFolder(scratch));
    QVERIFY(lexists(kind == "file" ? scratch : scratch + "/old.txt"));
}

QTEST_MAIN(TestScratchFolder)
#include "tst_scratchfolder.moc"
