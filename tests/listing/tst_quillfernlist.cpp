// The command-line lister, run as a separate program: its arguments, exit
// status, output and help. Its scratch folder: tst_quillfernlistscratch.

#include "ArchiveExtensions.h"
#include "TestFiles.h"
#include "ZipBuilder.h"
#include "ListerProcess.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each slot starts the lister as a child process through runLister, then checks its exit code, its
// standard error and its output lines.
class TestListCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void filesAndFoldersMakeTheArchiveList();
    void extensionSelectsFolderFiles();
    void saveWritesTheFileForm();
    void controlCharactersCannotBreakLines();
    void incompleteArchivesAreSaid_data();
    void incompleteArchivesAreSaid();
    void failedSaveExitsWithThree();
    void helpNamesEveryOptionAndStatus();
    void helpNamesTheFormats();
    void shellGivenRunsListEverything_data();
    void shellGivenRunsListEverything();

private:
    // A helper that forwards the arguments, and an optional folder that is empty by default, to
    // runLister.
    static ListerResult run(const QStringList &args, const QString &temp = QString())
    {
        return runLister(args, temp);
    }
    QString m_program;
};

void TestListCli::initTestCase()
{
    // Checked once before all slots, so a missing program fails clearly here rather than showing
    // up as odd exit codes in every test.
    m_program = listerProgram();
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

// Each row is a malformed command line, and every one of them must be rejected with the usage
// error.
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
    const ListerResult r = run(args);
    // A usage error gives exit code 2 and no rows, and standard error begins with the usage line.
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
    // The entry "~skip.txt" inside an archive must not be listed, and the file "~lock.zip" must
    // not be opened at all.
    QVERIFY(writeZip(dir.filePath("sub/inner.zip"), {{"i/j.txt", "j"}, {"~skip.txt", "s"}}));
    QVERIFY(writeZip(dir.filePath("sub/~lock.zip"), {{"never.txt", "n"}}));
    // A zip saved under another extension. With no --ext, a folder yields every file in it, so
    // this one is listed too.
    QFile::copy(dir.filePath("top.zip"), dir.filePath("sub/other.bin"));

    // A file given by a relative path is listed under its absolute path;
    // a folder gives every file (no --ext), "~" names skipped.
    QProcess p;
    // The working folder is changed only inside the lambda, so that "top.zip" resolves relative to
    // it. The old folder is restored before any check can return early.
    const ListerResult r = [&] {
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ListerResult res = run({"top.zip", dir.filePath("sub"), dir.filePath("missing.zip")});
        QDir::setCurrent(old);
        return res;
    }();
    // Exit code 1 means some archive could not be listed, here missing.zip, while the rest were
    // listed.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "quillfern-list: " + dir.filePath("missing.zip") + ": could not be opened: No such file or directory\n");
    // The file given first is listed first. The order within a folder is not fixed, so the
    // remaining rows are sorted before comparing.
    QCOMPARE(r.lines.first(), dir.filePath("top.zip") + "/t.txt");
    QStringList rest = r.lines.mid(1);
    rest.sort();
    QCOMPARE(rest, QStringList({dir.filePath("sub/inner.zip") + "/i/j.txt",
                                dir.filePath("sub/other.bin") + "/t.txt"}));
}

// "--ext zip" selects a.ZIP, so matching ignores case, and it leaves b.jar out. The "--ext=jar"
// form is accepted as well.
void TestListCli::extensionSelectsFolderFiles()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.ZIP"), {{"a.txt", "a"}}));
    QVERIFY(writeZip(dir.filePath("b.jar"), {{"b.txt", "b"}}));
    const ListerResult r = run({"--ext", "zip", dir.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines, QStringList{dir.filePath("a.ZIP") + "/a.txt"});
    const ListerResult jar = run({"--ext=jar", dir.path()});
    QCOMPARE(jar.lines, QStringList{dir.filePath("b.jar") + "/b.txt"});
}

void TestListCli::saveWritesTheFileForm()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}, {"two.txt", "2"}}));
    const QString saved = dir.filePath("out.txt");
    const ListerResult r = run({"--save", saved, dir.filePath("a.zip")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.size(), 2);
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The saved file begins with a "File(s)" header and contains every row that was printed.
    QVERIFY2(text.startsWith("File(s)"), qPrintable(text));
    for (const QString &row : r.lines)
        QVERIFY2(text.contains(row), qPrintable(row));
}

void TestListCli::controlCharactersCannotBreakLines()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    // (Other control characters never reach the disk: libzip reads such
    // names as CP437, where they are pictures.)
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"two\nlines.txt", "x"}, {"cr\rtab\t.txt", "y"}}));
    const QString saved = dir.filePath("saved.txt");
    const ListerResult r = run({"--save", saved, dir.filePath("a.zip")});
    QCOMPARE(r.exitCode, 0);
    QStringList lines = r.lines;
    lines.sort();
    // Newline, carriage return and tab inside entry names come out as \x0a, \x0d and \x09, so each
    // entry stays on one line.
    const QStringList expected{dir.filePath("a.zip") + "/cr\\x0dtab\\x09.txt",
                               dir.filePath("a.zip") + "/two\\x0alines.txt"};
    QCOMPARE(lines, expected);
    // The saved file's form writes them the same way: one line per row.
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The saved file ends its lines with CRLF. Splitting on that leaves an empty last piece and
    // puts the header first.
    QStringList savedLines = QString::fromUtf8(f.readAll()).split("\r\n");
    QCOMPARE(savedLines.takeLast(), QString());
    QVERIFY(savedLines.takeFirst().startsWith("File(s)"));
    for (QString &line : savedLines) {
        // Each saved row ends with a tab. After trimming, the rows must match the printed rows,
        // escapes included.
        QVERIFY2(line.endsWith('\t') && !line.contains('\n') && !line.contains('\r'), qPrintable(line));
        line = line.trimmed();
    }
    savedLines.sort();
    QCOMPARE(savedLines, expected);
}

void TestListCli::incompleteArchivesAreSaid_data()
{
    // Archives: "good" (complete), "locked" (the sample with one encrypted
    // entry), "junk" (not a zip); DIR stands for their folder.
    QTest::addColumn<QStringList>("args");
    // Expected exit code: 0 when every archive was listed completely, otherwise 1.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    // A complete archive gives exit code 0 and no message.
    QTest::newRow("complete") << QStringList{"good"} << 0 << "";
    QTest::newRow("encrypted entry")
        << QStringList{"good", "locked"} << 1
        << "quillfern-list: DIR/locked: 1 encrypted entry skipped (no password is asked)\n";
    // --quiet silences the note, but the exit code still reports the incomplete archive.
    QTest::newRow("quiet") << QStringList{"--quiet", "locked", "good"} << 1 << "";
    // A newline in an archive's path is escaped in the error message just as it is in the rows.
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
    // The sample archive has one encrypted entry alongside open.txt.
    QVERIFY(QFile::copy(QStringLiteral(QF_SOURCE_DIR "/data/Samples/password.zip"), dir.filePath("locked")));
    // 100 bytes of 'j' are not a zip archive.
    QVERIFY(writeFile(dir.filePath("ju\nnk"), QByteArray(100, 'j')));
    // Options stay as they are, and the other arguments become paths inside the temporary folder.
    for (QString &arg : args) {
        if (!arg.startsWith('-'))
            arg = dir.filePath(arg);
    }
    const ListerResult r = run(args);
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
    // The save fails because the target folder does not exist. That gives exit code 3, yet the
    // rows are still printed.
    const ListerResult r = run({"--save", dir.filePath("no/such/folder/out.txt"), dir.filePath("a.zip")});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.lines, QStringList{dir.filePath("a.zip") + "/a.txt"});
}

void TestListCli::helpNamesEveryOptionAndStatus()
{
    // Both spellings must print the same help to standard output and exit with 0.
    for (const QString &option : {"--help", "-h"}) {
        const ListerResult r = run({option});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        const QString text = r.lines.join('\n');
        for (const char *said : {"--ext EXT", "--save FILE", "--quiet", "-h, --help", "quillfern-list: PATH: ",
                                 "  0  every archive", "  1  some archive", "  2  usage", "  3  the scratch folder"})
            QVERIFY2(text.contains(QLatin1String(said)), said);
    }
}

void TestListCli::helpNamesTheFormats()
{
    const ListerResult r = run({"--help"});
    QCOMPARE(r.exitCode, 0);
    // The extensions the window's add dialog offers, on the last lines.
    const qsizetype from = r.lines.indexOf("archive is listed from its first part. Their usual extensions:");
    QVERIFY(from > 0);
    QStringList extensions;
    for (const QString &line : r.lines.mid(from + 1)) {
        // Each line is indented and fits in 76 columns.
        QVERIFY2(line.startsWith("  ") && line.size() <= 76, qPrintable(line));
        extensions << line.trimmed();
    }
    // The wrapped lines, joined again with a space, must rebuild the one-line list from
    // archiveExtensionsText exactly.
    QCOMPARE(extensions.join(' '), QString::fromStdString(archiveExtensionsText("", ", ")));
    const QString text = r.lines.join(' ');
    for (const char *said : {"7z", "rar5", "tar (ustar", "iso9660", "cab", "lha", "xar", "cpio", "\"format\""})
        QVERIFY2(text.contains(QLatin1String(said)), said);
}

void TestListCli::shellGivenRunsListEverything_data()
{
    // What the shell sets up before the lister starts: a limit, and the
    // archive's name, "$1" being its folder with a "/".
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("err");
    // A file-size limit below the big entry's size: that one file is not
    // written, the rest are listed and the run says so (the process is
    // not killed, so the scratch folder goes as always).
    QTest::newRow("file-size limit") << R"(ulimit -f 2048 && exec "$0" "$1"big.zip)" << QByteArray("big.zip") << 1
                                     << QStringList{"small.txt"} << ": 1 entry could not be written\n";
    // A name whose bytes are not UTF-8 reaches the library as they are.
    QTest::newRow("name not UTF-8") << R"(exec "$0" "$1$(printf '\377\376').zip")" << QByteArray("\xff\xfe.zip") << 0
                                    << QStringList{"big.bin", "small.txt"} << "";
}

void TestListCli::shellGivenRunsListEverything()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, name);
    QFETCH(int, exitCode);
    QFETCH(QStringList, rows);
    QFETCH(QString, err);
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QTemporaryDir temp("/dev/shm/qf-cli-XXXXXX");
    // big.bin is 64 << 20 = 67,108,864 zero bytes, well above the file-size limit.
    QVERIFY(writeZip(dir.filePath("made.zip"), {{"big.bin", QByteArray(64 << 20, '\0')}, {"small.txt", "s"}}));
    // The path is built as bytes, so a name that is not UTF-8 reaches rename unchanged.
    const QByteArray archive = QFile::encodeName(dir.path()) + '/' + name;
    QVERIFY(::rename(QFile::encodeName(dir.filePath("made.zip")).constData(), archive.constData()) == 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TEMP points at a fresh folder, so the check at the end can see whether the scratch folder
    // was removed.
    env.insert("TEMP", temp.path());
    p.setProcessEnvironment(env);
    // Under sh -c, "$0" is the lister program and "$1" is the archive folder with a trailing "/".
    p.start("/bin/sh", {"-c", script, m_program, dir.path() + "/"});
    QVERIFY(p.waitForFinished(300000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    ::unlink(archive.constData());  // Qt could not remove a name that is not UTF-8
    const QString errText = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.isEmpty() ? errText.isEmpty() : errText.endsWith(err), qPrintable(errText));
    QCOMPARE(p.exitCode(), exitCode);
    QStringList listed;
    // Only the part after the last "/", the entry's name, is kept for comparison.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            listed << QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
    listed.sort();
    QCOMPARE(listed, rows);
    // Even after the failed write, no scratch folder is left under TEMP.
    QVERIFY(!QFileInfo::exists(temp.filePath("tempUnzip")));
}

} // namespace

QTEST_GUILESS_MAIN(TestListCli)
#include "tst_quillfernlist.moc"
