// The lister's options: several extensions at once over a folder, usage
// errors of --format and of extension lists, and the progress line, which
// only a terminal gets (and --quiet silences).

#include "ListerRawRun.h"
#include "ZipBuilder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test runs the real lister, or script(1) around it, through runInListerEnvironment with
// m_scratch as its scratch folder.
class TestListerOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void severalExtensions_data();
    void severalExtensions();
    void newOptionUsageErrors_data();
    void newOptionUsageErrors();
    void progressLineOnlyOnATerminal_data();
    void progressLineOnlyOnATerminal();

private:
    // The lister, or `program` in the lister's environment.
    Run run(const QStringList &args, const QString &program = QString());
    QString m_program;
    QTemporaryDir m_scratch{"/dev/shm/qf-fmt-XXXXXX"};
};

void TestListerOptions::initTestCase()
{
    // The lister is expected next to the test executable.
    m_program = QCoreApplication::applicationDirPath() + "/quillfern-list";
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    QVERIFY(m_scratch.isValid());
}

Run TestListerOptions::run(const QStringList &args, const QString &program)
{
    // An empty program means the lister itself. The terminal test passes script instead, but in
    // the same environment.
    return runInListerEnvironment(program.isEmpty() ? m_program : program, m_scratch.path(), args);
}

void TestListerOptions::severalExtensions_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("archives");
    // These expectations show that extensions match without regard to case, subfolders are
    // searched, sub/~g.zip (leading "~") is skipped, and the file named plain "zip" is not
    // matched.
    QTest::newRow("two") << "zip,jar" << QStringList{"a.ZIP", "b.jar", "sub/f.zip"};
    QTest::newRow("three, joined form") << "=zip,jar,docx" << QStringList{"a.ZIP", "b.jar", "c.docx", "sub/f.zip"};
    QTest::newRow("one") << "docx" << QStringList{"c.docx"};
    // Listing the same extension twice in different cases still lists each archive once.
    QTest::newRow("same twice, listed once") << "zip,ZIP" << QStringList{"a.ZIP", "sub/f.zip"};
    // "?" matches one character, and d.txt is listed because it is a zip, whatever its extension.
    QTest::newRow("wildcard") << "j?r,txt" << QStringList{"b.jar", "d.txt"};
}

void TestListerOptions::severalExtensions()
{
    QFETCH(QString, ext);
    QFETCH(QStringList, archives);
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    // Every file is written as a real zip, so only the --ext value decides which ones are listed.
    for (const char *name : {"a.ZIP", "b.jar", "c.docx", "d.txt", "sub/f.zip", "sub/~g.zip", "zip"})
        QVERIFY(writeZip(dir.filePath(name), {{"x.txt", "x"}}));
    // A leading "=" in the data row selects the joined form, for example "--ext=zip,jar,docx".
    const QStringList args = ext.startsWith('=') ? QStringList{"--ext" + ext, dir.path()}
                                                 : QStringList{"--ext", ext, dir.path()};
    const Run r = run(args);
    QCOMPARE(r.exitCode, 0);
    QStringList rows = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    rows.sort();
    QStringList expected;
    for (const QString &archive : archives)
        expected << dir.filePath(archive) + "/x.txt";
    QCOMPARE(rows, expected);
}

void TestListerOptions::newOptionUsageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    // A missing or empty --format value gets no message of its own, only the usage line.
    QTest::newRow("--format without value") << QStringList{"x.zip", "--format"} << "";
    QTest::newRow("empty format") << QStringList{"--format=", "x.zip"} << "";
    QTest::newRow("unknown format") << QStringList{"--format", "xml", "x.zip"}
                                    << "quillfern-list: unknown format \"xml\" (text, tsv, csv, jsonl or nul)\n";
    QTest::newRow("empty extension in a list") << QStringList{"--ext", "zip,", "x.zip"}
                                               << "quillfern-list: empty extension in \"zip,\"\n";
}

void TestListerOptions::newOptionUsageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    // Every usage error must exit with 2, write nothing to standard output, and end with this
    // usage line.
    QCOMPARE(QString::fromUtf8(r.err), said + "usage: quillfern-list [--ext EXT] [--save FILE] [--quiet] PATH...\n");
}

void TestListerOptions::progressLineOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("progress");
    // a.zip gives two rows and b.zip one, so progress reads 0 of 2 (0 rows), 1 of 2 (2 rows), then
    // 2 of 2 (3 rows). Each update starts with \r. The last line is then overwritten with spaces
    // of the same length and a final \r, which leaves the terminal line blank.
    const QByteArray last = "quillfern-list: 2 of 2 archives, 3 rows";
    const QByteArray shown = "\rquillfern-list: 0 of 2 archives, 0 rows"
                             "\rquillfern-list: 1 of 2 archives, 2 rows\r"
                             + last + "\r" + QByteArray(last.size(), ' ') + "\r";
    // When standard error is not a terminal, the progress line is never written, whatever the
    // format.
    QTest::newRow("pipe") << false << QStringList{} << QByteArray();
    QTest::newRow("pipe, jsonl") << false << QStringList{"--format", "jsonl"} << QByteArray();
    QTest::newRow("terminal") << true << QStringList{} << shown;
    QTest::newRow("terminal, csv") << true << QStringList{"--format", "csv"} << shown;
    QTest::newRow("terminal, quiet") << true << QStringList{"--quiet"} << QByteArray();
}

void TestListerOptions::progressLineOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, progress);
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}, {"two.txt", "2"}}));
    QVERIFY(writeZip(dir.filePath("b.zip"), {{"three.txt", "3"}}));
    const QStringList args = options + QStringList{dir.filePath("a.zip"), dir.filePath("b.zip")};
    if (!terminal) {
        const Run r = run(args);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, progress);
        return;
    }
    // script(1) gives the lister a terminal and prints what reached it.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script(1) (bsdutils) is not installed");
    // Each part is wrapped in single quotes for the shell. This holds only while the paths contain
    // no single quote.
    QString command = "'" + m_program + "'";
    for (const QString &arg : args)
        command += " '" + arg + "'";
    // Rows are redirected to a file, so the only thing reaching the terminal that script echoes is
    // the progress line.
    command += " > '" + dir.filePath("rows") + "'";
    // -q silences script's own messages, -e returns the lister's exit code, -c runs the command,
    // and /dev/null throws away the typescript file.
    const Run r = run({"-qec", command, "/dev/null"}, script);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, progress);
    QFile rows(dir.filePath("rows"));
    QVERIFY(rows.open(QIODevice::ReadOnly));
    // The three rows are one line each. CSV adds a header line, which makes four.
    QCOMPARE(rows.readAll().count('\n'), options.contains("csv") ? 4 : 3);
}

} // namespace

QTEST_GUILESS_MAIN(TestListerOptions)
#include "tst_listeroptions.moc"
