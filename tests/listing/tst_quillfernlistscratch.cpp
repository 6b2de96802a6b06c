// The command-line lister and its scratch folder: one it cannot use, one
// held by another listing (two runs wait, then both list everything), and
// the shared temporary folder taken when its own parent is not a folder.

#include "ListerProcess.h"
#include "ScratchLock.h"
#include "TestFiles.h"
#include "ZipBuilder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testfiles::touch;

namespace {

// Each slot runs the lister as a child process against a scratch folder in a temporary TEMP,
// blocked, held or displaced in a different way.
class TestListCliScratch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unusableScratchFolderExitsWithThree();
    void twoListingsAtOnceBothListEverything();
    void sharedScratchFolderIsSaid();

private:
    static ListerResult run(const QStringList &args, const QString &temp = QString())
    {
        return runLister(args, temp);
    }
    QString m_program;
};

void TestListCliScratch::initTestCase()
{
    m_program = listerProgram();
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

// A plain file named tempUnzip in TEMP blocks the scratch folder. The lister lists nothing, exits
// with 3 and names the archive it skipped.
void TestListCliScratch::unusableScratchFolderExitsWithThree()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}}));
    QTemporaryDir temp("/dev/shm/qf-cli-XXXXXX");
    QFile blocker(temp.filePath("tempUnzip"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ListerResult r = run({dir.filePath("a.zip")}, temp.path());
    QCOMPARE(r.exitCode, 3);
    QVERIFY(r.lines.isEmpty());
    QVERIFY2(r.err.contains("quillfern-list: " + dir.filePath("a.zip")
                            + ": not listed: the scratch folder could not be used\n"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains("in Marrowby11/7/2013.Form1.PushButton2_Click at line 140\n"),
             qPrintable(r.err));
    // On the command line, the final "Done." is not said, and no carriage return reaches standard
    // error.
    QVERIFY(!r.err.contains("Done."));
    QVERIFY(!r.err.contains('\r'));
}

void TestListCliScratch::twoListingsAtOnceBothListEverything()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    // 200 archives of 5 entries each give 1000 rows, enough work for the two runs to overlap.
    // Names padded to three digits (a000 to a199) sort in numeric order.
    for (int i = 0; i < 200; ++i) {
        const QByteArray n = QByteArray::number(i);
        QVERIFY(writeZip(dir.filePath(QString("a%1.zip").arg(i, 3, 10, QChar('0'))),
                         {{"top" + n + ".txt", n}, {"d/e/f" + n + ".txt", n}, {"d/g.txt", n},
                          {"h/i.txt", n}, {"j.txt", n}}));
    }
    // A listing run alone first gives the rows both contending runs must reproduce.
    const ListerResult alone = run({dir.path()});
    QCOMPARE(alone.exitCode, 0);
    QCOMPARE(alone.lines.size(), 1000);

    // Held here first, so both runs meet a folder in use and must wait; once
    // it is let go they contend for it with each other.
    QTemporaryDir temp("/dev/shm/qf-cli-XXXXXX");
    const QString scratch = temp.filePath("tempUnzip");
    // The lock is held before either run starts, so both must begin by waiting.
    ScratchLock held(scratch);
    QVERIFY(held.acquire({}));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", temp.path());
    QProcess a, b;
    QByteArray errA, errB;
    // The rows go to files, so neither run can stall on a full pipe.
    for (QProcess *p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(temp.filePath(p == &a ? "a.out" : "b.out"));
        p->start(m_program, {dir.path()});
        QVERIFY(p->waitForStarted());
    }
    const QByteArray waiting =
        "quillfern-list: waiting for another listing to finish with " + scratch.toUtf8() + "\n";
    // Polling gives up after 120 s, so a run that never says it is waiting fails the checks below
    // instead of hanging the test.
    QDeadlineTimer deadline(120000);
    // Standard error from both runs is gathered until each has said exactly the waiting line.
    while ((errA != waiting || errB != waiting) && !deadline.hasExpired()) {
        a.waitForReadyRead(50);
        b.waitForReadyRead(50);
        errA += a.readAllStandardError();
        errB += b.readAllStandardError();
    }
    QCOMPARE(errA, waiting);
    QCOMPARE(errB, waiting);
    // Nothing is listed while a run waits.
    QCOMPARE(QFileInfo(temp.filePath("a.out")).size(), 0);
    held.release();

    for (QProcess *p : {&a, &b}) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QFile out(temp.filePath(p == &a ? "a.out" : "b.out"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(out.readAll()).split('\n');
        QCOMPARE(lines.takeLast(), QString());
        // Each run lists all 1000 rows, in the same order as the run alone.
        QCOMPARE(lines, alone.lines);
    }
    // Only the one wait was said; no removal failed.
    QCOMPARE(errA + a.readAllStandardError(), waiting);
    QCOMPARE(errB + b.readAllStandardError(), waiting);
    // Once both runs have finished, neither the scratch folder nor its lock file is left behind.
    QVERIFY(!QFileInfo::exists(scratch));
    QVERIFY(!QFileInfo::exists(scratch + ".lock"));
}

void TestListCliScratch::sharedScratchFolderIsSaid()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}}));
    QTemporaryDir cache("/dev/shm/qf-cache-XXXXXX");
    QTemporaryDir shared("/dev/shm/qf-tmp-XXXXXX");
    // Where the scratch folder's own parent belongs, a file.
    touch(cache.filePath("quillfern"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without TEMP, the lister looks under XDG_CACHE_HOME first, and TMPDIR gives the shared
    // folder to fall back on.
    env.remove("TEMP");
    env.remove("DISPLAY");
    env.insert("XDG_CACHE_HOME", cache.path());
    env.insert("TMPDIR", shared.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(m_program, {"--quiet", dir.filePath("a.zip")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // The archive is still listed in full.
    QCOMPARE(p.readAllStandardOutput(), (dir.filePath("a.zip") + "/one.txt\n").toUtf8());
    // The fallback is announced even with --quiet, in exactly one line.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             "quillfern-list: " + cache.filePath("quillfern") + " is not a folder; the scratch "
                 "folder lies in the shared " + shared.path() + " instead\n");
}

} // namespace

QTEST_GUILESS_MAIN(TestListCliScratch)
#include "tst_quillfernlistscratch.moc"
