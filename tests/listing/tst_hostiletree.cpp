// A folder tree 20,000 levels deep on disk, as an archive can leave in the
// scratch folder: the folder collection and the removal must get through it
// on a thread with a small stack, so neither may recurse per level.

#include "AddFolder.h"
#include "FakeUi.h"
#include "ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLevels = 20000;
constexpr uint kSmallStack = 256 * 1024;

// root/d/d/.../d, kLevels deep, with a file "f" at every 1,000th level.
// Built one level at a time through descriptors: no path names it whole.
bool buildDeepTree(const QString &root)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; fd >= 0 && level <= kLevels; ++level) {
        if (::mkdirat(fd, "d", 0700) != 0) {
            ::close(fd);
            return false;
        }
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(fd);
        fd = child;
        if (fd >= 0 && level % 1000 == 0) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (file < 0) {
                ::close(fd);
                return false;
            }
            ::close(file);
        }
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Runs `work` on a thread whose stack is too small for one frame per level.
bool onSmallStack(const std::function<void()> &work)
{
    QThread *thread = QThread::create(work);
    thread->setStackSize(kSmallStack);
    thread->start();
    const bool done = thread->wait(QDeadlineTimer(600000));
    if (done)
        delete thread;
    return done;
}

// Whatever a failed removal left: coreutils rm gets through any depth.
void removeLeftovers(const QString &path)
{
    if (QFileInfo::exists(path))
        QProcess::execute("rm", {"-rf", "--", path});
}

} // namespace

class TestHostileTree : public QObject {
    Q_OBJECT
private slots:
    void collectSubfoldersNeedsNoDeepStack();
    void killFolderRemovesTheWholeTree();
};

void TestHostileTree::collectSubfoldersNeedsNoDeepStack()
{
    FakeUi fake;
    QTemporaryDir dir("/dev/shm/qf-deep-XXXXXX");
    QVERIFY(buildDeepTree(dir.path()));

    const QString root = dir.path() + QDir::separator();
    QStringList folders{root};
    QVERIFY2(onSmallStack([&] { CollectSubfolders(folders); }), "CollectSubfolders hung");

    // One chain, level by level. Folders whose path is longer than the
    // system opens (PATH_MAX, 4,096 bytes) cannot be read, so the list
    // ends at the deepest folder that still has a usable path; nothing
    // beyond it, nothing missing before it.
    QString expected = root;
    for (int i = 0; i < folders.size(); ++i) {
        QCOMPARE(folders.at(i), expected);
        expected += QStringLiteral("d/");
    }
    const int reachable = int((4096 - 1 - root.size()) / 2) + 1;
    QVERIFY2(folders.size() >= reachable && folders.size() <= reachable + 1,
             qPrintable(QStringLiteral("%1 folders, %2 reachable").arg(folders.size()).arg(reachable)));
    removeLeftovers(dir.path());
}

void TestHostileTree::killFolderRemovesTheWholeTree()
{
    FakeUi fake;
    QTemporaryDir parent("/dev/shm/qf-deep-XXXXXX");
    const QString scratch = parent.filePath("tempUnzip");
    QVERIFY(QDir().mkdir(scratch));
    QVERIFY(buildDeepTree(scratch));

    QVERIFY2(onSmallStack([&] { KillFolder(scratch); }), "KillFolder hung");
    QStringList shown;
    for (const ShownMessage &m : fake.messages)
        shown << m.text;
    const bool gone = !QFileInfo::exists(scratch);
    removeLeftovers(scratch);
    // Deeper than any path can name: removal must not depend on full paths.
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n').left(300)));
    QVERIFY(gone);
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(TestHostileTree)
#include "tst_hostiletree.moc"
