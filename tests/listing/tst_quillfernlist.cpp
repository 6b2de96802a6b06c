// The command-line lister, run as a separate program: its arguments, exit
// status and output, and the whole public corpus against the expectations.

#include "ScratchLock.h"
#include "ZipBuilder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Archives where the extraction (unzip32 over libzip 1.7.3) cannot give
// what the expected table asks; the same gaps are explained in the unzip32
// corpus test.
QString knownExtractionGap(const QString &archive)
{
    static const QHash<QString, QString> reasons = {
        {QStringLiteral("libzip--multidisk.zip"),
         QStringLiteral("libzip refuses archives that claim to span disks")},
        {QStringLiteral("libzip--zip-in-archive-comment.zip"),
         QStringLiteral("libzip takes the end record hidden in the comment and lists the inner archive")},
        {QStringLiteral("libarchive--size_off_by_4gib.zip"),
         QStringLiteral("the declared size disagrees with the data by 4 GiB; the file is not kept")},
    };
    return reasons.value(archive);
}

struct Result {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

class TestListCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void filesAndFoldersMakeTheArchiveList();
    void extensionSelectsFolderFiles();
    void saveWritesTheFileForm();
    void unusableScratchFolderExitsWithThree();
    void twoListingsAtOnceBothListEverything();
    void controlCharactersCannotBreakLines();
    void incompleteArchivesAreSaid_data();
    void incompleteArchivesAreSaid();
    void failedSaveExitsWithThree();
    void helpNamesEveryOptionAndStatus();
    void publicCorpusMatchesExpectations();
    void publicCorpusAccounts();

private:
    Result run(const QStringList &args, const QString &temp = QString());
    QString m_program;
};

void TestListCli::initTestCase()
{
    m_program = QCoreApplication::applicationDirPath() + "/quillfern-list";
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

Result TestListCli::run(const QStringList &args, const QString &temp)
{
    QTemporaryDir scratchParent("/dev/shm/qf-cli-XXXXXX");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", temp.isEmpty() ? scratchParent.path() : temp);
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(m_program, args);
    Result r;
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    r.lines = out.split('\n');
    if (!r.lines.isEmpty() && r.lines.last().isEmpty())
        r.lines.removeLast();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestListCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no path") << QStringList{};
    QTest::newRow("--ext without value") << QStringList{"--ext"};
    QTest::newRow("empty extension") << QStringList{"--ext", "", "x.zip"};
    QTest::newRow("--save without value") << QStringList{"x.zip", "--save"};
    QTest::newRow("unknown option") << QStringList{"--bogus", "x.zip"};
}

void TestListCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Result r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.lines.isEmpty());
    QVERIFY2(r.err.startsWith("usage: quillfern-list [--ext EXT] [--save FILE] [--quiet] PATH..."),
             qPrintable(r.err));
}

void TestListCli::filesAndFoldersMakeTheArchiveList()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("top.zip"), {{"t.txt", "t"}}));
    QDir(dir.path()).mkpath("sub");
    QVERIFY(writeZip(dir.filePath("sub/inner.zip"), {{"i/j.txt", "j"}, {"~skip.txt", "s"}}));
    QVERIFY(writeZip(dir.filePath("sub/~lock.zip"), {{"never.txt", "n"}}));
    QFile::copy(dir.filePath("top.zip"), dir.filePath("sub/other.bin"));

    // A file given by a relative path is listed under its absolute path;
    // a folder gives every file (no --ext), "~" names skipped.
    QProcess p;
    const Result r = [&] {
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Result res = run({"top.zip", dir.filePath("sub"), dir.filePath("missing.zip")});
        QDir::setCurrent(old);
        return res;
    }();
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "quillfern-list: " + dir.filePath("missing.zip") + ": not a zip archive\n");
    QCOMPARE(r.lines.first(), dir.filePath("top.zip") + "/t.txt");
    QStringList rest = r.lines.mid(1);
    rest.sort();
    QCOMPARE(rest, QStringList({dir.filePath("sub/inner.zip") + "/i/j.txt",
                                dir.filePath("sub/other.bin") + "/t.txt"}));
}

void TestListCli::extensionSelectsFolderFiles()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.ZIP"), {{"a.txt", "a"}}));
    QVERIFY(writeZip(dir.filePath("b.jar"), {{"b.txt", "b"}}));
    const Result r = run({"--ext", "zip", dir.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines, QStringList{dir.filePath("a.ZIP") + "/a.txt"});
    const Result jar = run({"--ext=jar", dir.path()});
    QCOMPARE(jar.lines, QStringList{dir.filePath("b.jar") + "/b.txt"});
}

void TestListCli::saveWritesTheFileForm()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}, {"two.txt", "2"}}));
    const QString saved = dir.filePath("out.txt");
    const Result r = run({"--save", saved, dir.filePath("a.zip")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.size(), 2);
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY2(text.startsWith("File(s)"), qPrintable(text));
    for (const QString &row : r.lines)
        QVERIFY2(text.contains(row), qPrintable(row));
}

void TestListCli::unusableScratchFolderExitsWithThree()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}}));
    QTemporaryDir temp("/dev/shm/qf-cli-XXXXXX");
    QFile blocker(temp.filePath("tempUnzip"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Result r = run({dir.filePath("a.zip")}, temp.path());
    QCOMPARE(r.exitCode, 3);
    QVERIFY(r.lines.isEmpty());
    QVERIFY2(r.err.contains("quillfern-list: " + dir.filePath("a.zip")
                            + ": not listed: the scratch folder could not be used\n"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains("in Marrowby11/7/2013.Form1.PushButton2_Click at line 140\n"),
             qPrintable(r.err));
    QVERIFY(!r.err.contains("Done."));
    QVERIFY(!r.err.contains('\r'));
}

void TestListCli::twoListingsAtOnceBothListEverything()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    for (int i = 0; i < 200; ++i) {
        const QByteArray n = QByteArray::number(i);
        QVERIFY(writeZip(dir.filePath(QString("a%1.zip").arg(i, 3, 10, QChar('0'))),
                         {{"top" + n + ".txt", n}, {"d/e/f" + n + ".txt", n}, {"d/g.txt", n},
                          {"h/i.txt", n}, {"j.txt", n}}));
    }
    const Result alone = run({dir.path()});
    QCOMPARE(alone.exitCode, 0);
    QCOMPARE(alone.lines.size(), 1000);

    // Held here first, so both runs meet a folder in use and must wait; once
    // it is let go they contend for it with each other.
    QTemporaryDir temp("/dev/shm/qf-cli-XXXXXX");
    const QString scratch = temp.filePath("tempUnzip");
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
    QDeadlineTimer deadline(120000);
    while ((errA != waiting || errB != waiting) && !deadline.hasExpired()) {
        a.waitForReadyRead(50);
        b.waitForReadyRead(50);
        errA += a.readAllStandardError();
        errB += b.readAllStandardError();
    }
    QCOMPARE(errA, waiting);
    QCOMPARE(errB, waiting);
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
        QCOMPARE(lines, alone.lines);
    }
    // Only the one wait was said; no removal failed.
    QCOMPARE(errA + a.readAllStandardError(), waiting);
    QCOMPARE(errB + b.readAllStandardError(), waiting);
    QVERIFY(!QFileInfo::exists(scratch));
    QVERIFY(!QFileInfo::exists(scratch + ".lock"));
}

void TestListCli::controlCharactersCannotBreakLines()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    // (Other control characters never reach the disk: libzip reads such
    // names as CP437, where they are pictures.)
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"two\nlines.txt", "x"}, {"cr\rtab\t.txt", "y"}}));
    const Result r = run({dir.filePath("a.zip")});
    QCOMPARE(r.exitCode, 0);
    QStringList lines = r.lines;
    lines.sort();
    QCOMPARE(lines, QStringList({dir.filePath("a.zip") + "/cr\\x0dtab\\x09.txt",
                                 dir.filePath("a.zip") + "/two\\x0alines.txt"}));
}

void TestListCli::incompleteArchivesAreSaid_data()
{
    // Archives: "good" (complete), "locked" (the sample with one encrypted
    // entry), "junk" (not a zip); DIR stands for their folder.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::newRow("complete") << QStringList{"good"} << 0 << "";
    QTest::newRow("encrypted entry")
        << QStringList{"good", "locked"} << 1
        << "quillfern-list: DIR/locked: 1 encrypted entry skipped (no password is asked)\n";
    QTest::newRow("quiet") << QStringList{"--quiet", "locked", "good"} << 1 << "";
    QTest::newRow("control character in the path")
        << QStringList{"ju\nnk"} << 1 << "quillfern-list: DIR/ju\\x0ank: not a zip archive\n";
}

void TestListCli::incompleteArchivesAreSaid()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("good"), {{"g.txt", "g"}}));
    QVERIFY(QFile::copy(QStringLiteral(QF_SOURCE_DIR "/data/Samples/password.zip"), dir.filePath("locked")));
    QVERIFY(writeFile(dir.filePath("ju\nnk"), QByteArray(100, 'j')));
    for (QString &arg : args) {
        if (!arg.startsWith('-'))
            arg = dir.filePath(arg);
    }
    const Result r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.err, err.replace("DIR", dir.path()));
    // The rows are there whatever is said.
    QCOMPARE(r.lines.contains(dir.filePath("good") + "/g.txt"), args.contains(dir.filePath("good")));
    QCOMPARE(r.lines.contains(dir.filePath("locked") + "/open.txt"), args.contains(dir.filePath("locked")));
}

void TestListCli::failedSaveExitsWithThree()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"a.txt", "a"}}));
    const Result r = run({"--save", dir.filePath("no/such/folder/out.txt"), dir.filePath("a.zip")});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.lines, QStringList{dir.filePath("a.zip") + "/a.txt"});
}

void TestListCli::helpNamesEveryOptionAndStatus()
{
    for (const QString &option : {"--help", "-h"}) {
        const Result r = run({option});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        const QString text = r.lines.join('\n');
        for (const char *said : {"--ext EXT", "--save FILE", "--quiet", "-h, --help", "quillfern-list: PATH: ",
                                 "  0  every archive", "  1  some archive", "  2  usage", "  3  the scratch folder"})
            QVERIFY2(text.contains(QLatin1String(said)), said);
    }
}

void TestListCli::publicCorpusMatchesExpectations()
{
    const QString corpus = QDir::cleanPath(QStringLiteral(QF_CORPUS_DIR));
    QFile tsv(corpus + "/public-expected.tsv");
    QVERIFY(tsv.open(QIODevice::ReadOnly));
    struct Expected {
        QSet<QString> rows, optional;
    };
    QMap<QString, Expected> expected;
    const QList<QByteArray> lines = tsv.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cols = QString::fromUtf8(lines[i]).split('\t');
        if (cols.size() < 5)
            continue;
        auto parts = [](const QString &s) {
            QSet<QString> set;
            for (const QString &p : s.split(" | ", Qt::SkipEmptyParts))
                set.insert(p);
            return set;
        };
        expected.insert(cols[0], {parts(cols[2]), parts(cols[4])});
    }
    QVERIFY(expected.size() >= 70);

    QStringList args;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        args << corpus + "/public/" + it.key();
    const Result r = run(args);
    QCOMPARE(r.exitCode, 1);  // some corpus archives are damaged or encrypted

    QMap<QString, QSet<QString>> reported;
    for (const QString &line : r.lines) {
        const qsizetype cut = line.indexOf(".zip/");
        QVERIFY2(cut > 0, qPrintable(line));
        const QString archive = line.left(cut + 4).mid(corpus.size() + 8);
        QVERIFY2(expected.contains(archive), qPrintable(line));
        reported[archive].insert(line.mid(cut + 5));
    }

    QStringList problems;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QSet<QString> got = reported.value(it.key());
        for (const QString &row : got) {
            if (row.section('/', -1).startsWith('~'))
                problems << it.key() + ": reported a ~ file: " + row;
        }
        QSet<QString> missing = it->rows - got;
        QSet<QString> extra = got - it->rows - it->optional;
        if (!knownExtractionGap(it.key()).isEmpty()) {
            if (!missing.isEmpty() || !extra.isEmpty())
                qInfo("%s: known gap: %s", qPrintable(it.key()), qPrintable(knownExtractionGap(it.key())));
            continue;
        }
        for (const QString &m : missing)
            problems << it.key() + ": missing " + m;
        for (const QString &e : extra)
            problems << it.key() + ": unexpected " + e;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

// Prints what quillfern-list says of every corpus archive, for a reader to
// look over, and checks a few whose faults are known.
void TestListCli::publicCorpusAccounts()
{
    const QString corpus = QDir::cleanPath(QStringLiteral(QF_CORPUS_DIR)) + "/public/";
    const QStringList names = QDir(corpus).entryList({"*.zip"}, QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 70);
    QStringList args;
    for (const QString &name : names)
        args << corpus + name;
    const Result r = run(args);
    QCOMPARE(r.exitCode, 1);

    QMap<QString, QString> said;
    for (const QString &line : r.err.split('\n', Qt::SkipEmptyParts)) {
        const QString prefix = "quillfern-list: " + corpus;
        QVERIFY2(line.startsWith(prefix), qPrintable(line));
        const QString rest = line.mid(prefix.size());
        const qsizetype cut = rest.indexOf(".zip: ");
        QVERIFY2(cut > 0, qPrintable(line));
        said.insert(rest.left(cut + 4), rest.mid(cut + 6));
    }
    for (const QString &name : names)
        qInfo("%s: %s", qPrintable(name), qPrintable(said.value(name, "listed completely")));

    QVERIFY2(said.value("libzip--encrypt.zip").contains("encrypted"), qPrintable(said.value("libzip--encrypt.zip")));
    QCOMPARE(said.value("libzip--bogus.zip"), QString("not a zip archive"));
    QVERIFY(said.contains("libzip--testfile-truncated.zip"));
    QVERIFY(!said.contains("libzip--test.zip"));
}

} // namespace

QTEST_GUILESS_MAIN(TestListCli)
#include "tst_quillfernlist.moc"
