// Every archive kept under tests/unzip/regressions/ (inputs that once broke
// unzip32, most of them found by the fuzzer) goes through the library
// again: extracted twice and listed, with the library's promises checked.

#include "unzip32.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/resource.h>

namespace {

// Holds every message printed by all three runs of a case, since it is cleared only once before
// the first run.
QStringList g_messages;
// Counts calls to the application-message callback since the last reset; the comparison below
// takes it as the number of entries listed.
int g_listed = 0;
QList<int64_t> g_entryOutcomes;  // the index of each entry's outcome

void countListed(uint32_t, uint32_t, int16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, char,
                 const char *, const char *, uint32_t, char)
{
    ++g_listed;
}

// Only outcomes whose kind is numbered below UZ_OUT_NOT_ZIP are treated as per-entry and recorded
// by index; the rest are dropped.
void keepOutcome(const UzOutcome *o)
{
    if (o->kind < UZ_OUT_NOT_ZIP)
        g_entryOutcomes << o->index;
}

// Returning the full count tells the library that every byte was taken.
int keepMessage(const char *text, unsigned long count)
{
    g_messages << QString::fromUtf8(text, int(count));
    return int(count);
}

// Clears the buffer when it has room and refuses, so encrypted entries are never given a password;
// a size of zero leaves the buffer untouched.
int refusePassword(char *buffer, int size, const char *, const char *)
{
    if (size > 0)
        buffer[0] = '\0';
    return UZ_PW_REFUSED;
}

// Answers any overwrite question with replace-all, so the second extraction onto the same target
// never waits for input.
int replaceAll(const char *) { return UZ_REPLACE_ALL; }

// Makes one library call with fresh options and callbacks each time; listing passes an empty
// folder, since nothing is written.
int run(const QByteArray &archive, const QByteArray &target, bool listOnly)
{
    DCL options {};
    options.ListOnly = listOnly;
    options.UseFolderNames = 1;
    options.OverwriteAll = 1;
    options.lpszZipFN = archive.constData();
    options.lpszExtractDir = listOnly ? "" : target.constData();
    USERFUNCTIONS callbacks {};
    callbacks.print = keepMessage;
    callbacks.password = refusePassword;
    callbacks.replace = replaceAll;
    callbacks.SendApplicationMessage = countListed;
    callbacks.outcome = keepOutcome;
    return Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
}

// Counts the entries in /proc/self/fd, which is Linux-specific; it is compared before and after
// the runs.
int openDescriptors()
{
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Any code outside this list means the library returned something callers cannot interpret.
bool documented(int code)
{
    static const QList<int> codes{UZ_OK, UZ_WARN, UZ_ERR, UZ_BADERR, UZ_NOZIP, UZ_PARAM,
                                  UZ_FIND, UZ_DISK, UZ_CTRLC, UZ_BADPWD};
    return codes.contains(code);
}

} // namespace

class TestHostileRegressions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void regression_data();
    void regression();
};

void TestHostileRegressions::initTestCase()
{
    // The common default of desktop sessions, so that running out of
    // descriptors shows here as it would there.
    struct rlimit limit {};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    // Clamped to the hard limit, because setrlimit fails when the soft limit would exceed
    // rlim_max.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1024);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &limit) == 0);
}

void TestHostileRegressions::regression_data()
{
    QTest::addColumn<QString>("archive");
    const QDir dir(QStringLiteral(QF_SOURCE_DIR "/tests/unzip/regressions"));
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    // An empty folder would let every case pass vacuously, so it fails instead.
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
    for (const QFileInfo &file : files)
        QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
}

void TestHostileRegressions::regression()
{
    QFETCH(QString, archive);
    QTemporaryDir dir("/dev/shm/qf-regress-XXXXXX");
    // target sits alone in fence; anything else in fence or in dir escaped.
    QVERIFY(QDir(dir.path()).mkdir("fence"));
    const QString target = dir.filePath("fence/target");
    const QByteArray zip = QFile::encodeName(archive);
    const QByteArray out = QFile::encodeName(target);

    g_messages.clear();
    g_listed = 0;
    g_entryOutcomes.clear();
    const int descriptors = openDescriptors();
    const int first = run(zip, out, false);
    // Copied before the next runs, because they append their own outcomes.
    const QList<int64_t> firstOutcomes = g_entryOutcomes;
    const int again = run(zip, out, false);
    const int listed = run(zip, out, true);
    QVERIFY2(documented(first) && documented(again) && documented(listed),
             qPrintable(QStringLiteral("%1 %2 %3").arg(first).arg(again).arg(listed)));
    // After three runs the count must match, so no run leaves a descriptor open.
    QCOMPARE(openDescriptors(), descriptors);
    // Every entry the listing shows gets exactly one outcome.
    QList<int64_t> expected;
    // For example, a listing of 3 entries expects {0, 1, 2}; a missing, repeated or extra index in
    // the first run's sorted outcomes fails the comparison.
    for (int i = 0; i < g_listed; ++i)
        expected << i;
    QList<int64_t> sorted = firstOutcomes;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, expected);
    const QString said = g_messages.join('\n');
    // Running out of descriptors or memory is never what an archive is owed.
    QVERIFY2(!said.contains("Too many open files") && !said.contains("Cannot allocate memory"),
             qPrintable(said.left(500)));

    // Only fence may exist in dir; any other name was written outside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"fence"});
    const QStringList inFence = QDir(dir.filePath("fence")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The target may be absent when nothing was extracted.
    QVERIFY(inFence.isEmpty() || inFence == QStringList{"target"});
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Walks the whole target, so a symbolic link at any depth fails the case.
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QVERIFY2(!info.isSymLink(), qPrintable(info.filePath()));
    }
}

QTEST_GUILESS_MAIN(TestHostileRegressions)
#include "tst_regressions.moc"
