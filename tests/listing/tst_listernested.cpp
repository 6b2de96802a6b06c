// quillfern-list --nested on archives within archives built by
// make_nested.py: the rows through each inner archive, the depth asked,
// the accounts of damaged, encrypted and hostile inner archives, each
// format's columns read back, and without --nested today's rows exactly.

#include "ListerProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "!/" separates each archive level in a row's path. These are the rows from outer.zip and one
// level into site.war, which is everything --nested=1 lists.
const QStringList kWarFiles = {"readme.txt", "deploy/site.war", "deploy/site.war!/WEB-INF/web.xml",
                               "deploy/site.war!/WEB-INF/lib/app.jar", "deploy/site.war!/WEB-INF/lib/bad.jar"};
// These rows lie two levels down, inside the jars. bad.jar contributes only Good.class, because
// its damaged entry gives no row.
const QStringList kJarFiles = {"deploy/site.war!/WEB-INF/lib/app.jar!/META-INF/MANIFEST.MF",
                               "deploy/site.war!/WEB-INF/lib/app.jar!/com/example/App.class",
                               "deploy/site.war!/WEB-INF/lib/bad.jar!/com/example/Good.class"};
// This is the standard error line for the damaged entry in bad.jar. It makes every run of
// outer.zip with two or more levels exit with 1.
const QString kBadJar = QStringLiteral("deploy/site.war!/WEB-INF/lib/bad.jar: 1 entry failed its CRC or length check");

} // namespace

class TestListerNested : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString archive(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QProcess make;
        // QF_MAKE_NESTED is a path given at compile time. The script builds every archive these
        // tests open, and the wait allows up to ten minutes.
        make.start(QStringLiteral("python3"), {QStringLiteral(QF_MAKE_NESTED), m_dir.path()});
        QVERIFY(make.waitForFinished(600000));
        QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    }

    void rows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("inner");    // every row's path inside the archive
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");         // on standard error ("" : nothing)

        // Without --nested, inner archives are plain rows and nothing inside them is listed.
        QTest::newRow("off: today's rows") << "outer.zip" << QStringList{}
                                           << QStringList{"readme.txt", "deploy/site.war"} << 0 << "";
        // The damaged jar sets the exit code to 1, but every other row is still listed.
        QTest::newRow("jar in war in zip, damaged jar")
            << "outer.zip" << QStringList{"--nested"} << kWarFiles + kJarFiles << 1 << kBadJar;
        QTest::newRow("depth 1") << "outer.zip" << QStringList{"--nested=1"} << kWarFiles << 0 << "";
        // Reaching a.txt means going through three levels: tar.gz, then inner.zip, then its file.
        QTest::newRow("zip in tar.gz in zip")
            << "release.zip" << QStringList{"--nested=3"}
            << QStringList{"release/src.tar.gz", "release/src.tar.gz!/src/inner.zip",
                           "release/src.tar.gz!/src/inner.zip!/docs/a.txt"}
            << 0 << "";
        QTest::newRow("docx in 7z") << "backup.7z" << QStringList{"--nested"}
                                    << QStringList{"report.docx", "report.docx!/[Content_Types].xml",
                                                   "report.docx!/word/document.xml"}
                                    << 0 << "";
        // The encrypted inner zip is still a row, but its entries are skipped and reported rather
        // than listed.
        QTest::newRow("encrypted inner zip")
            << "encrypted.zip" << QStringList{"--nested"} << QStringList{"notes.txt", "vault/locked.zip"} << 1
            << "vault/locked.zip: 1 encrypted entry skipped (no password is asked)";
        // Only the overlapping entry is refused. a.txt inside the same inner zip is still listed.
        QTest::newRow("overlap bomb inside")
            << "overlap.zip" << QStringList{"--nested"} << QStringList{"ok.txt", "inner/bomb.zip", "inner/bomb.zip!/a.txt"} << 1
            << "inner/bomb.zip: 1 entry refused as overlapping (possible zip bomb)";
        // The three jar rows are followed by 300 plain names, f000.txt to f299.txt, zero-padded by
        // %03d.
        QStringList many{"lib/app.jar", "lib/app.jar!/META-INF/MANIFEST.MF", "lib/app.jar!/com/example/App.class"};
        for (int i = 0; i < 300; ++i)
            many << QString::asprintf("f%03d.txt", i);
        QTest::newRow("jar among entries read ahead") << "many.zip" << QStringList{"--nested"} << many << 0 << "";
        // The zip that holds itself gives only its own row and is not opened. The message names
        // the first such archive.
        QTest::newRow("zip that holds itself")
            << "quine.zip" << QStringList{"--nested"} << QStringList{"quine.zip"} << 1
            << "1 archive within an archive not listed inside (it holds itself: same size and CRC as an archive "
               "it lies in), the first quine.zip";
        QTest::newRow("iso in zip") << "disc.zip" << QStringList{"--nested"}
                                    << QStringList{"disc/image.iso", "disc/image.iso!/readme.txt",
                                                   "disc/image.iso!/docs/b.txt"}
                                    << 0 << "";
        QTest::newRow("archives in a tar.gz read along")
            << "along.tar.gz" << QStringList{"--nested"}
            << QStringList{"noise.bin", "lib/inner.zip", "lib/inner.tar", "lib/inner.zip!/docs/a.txt",
                           "lib/inner.tar!/src/c.txt"}
            << 0 << "";
        const QStringList jarInside{"x.jar", "x.jar!/META-INF/MANIFEST.MF", "x.jar!/com/example/App.class"};
        // When an entry named "x.jar!/note.txt" comes before x.jar, the jar stays a row and is not
        // opened.
        QTest::newRow("inner folder's name taken first")
            << "taken-before.zip" << QStringList{"--nested"} << QStringList{"x.jar!/note.txt", "x.jar"} << 1
            << "its name followed by \"!\" is taken by another entry";
        // When the clash comes after the jar, the jar's contents are listed, and the clashing
        // entry is the one that could not be written.
        QTest::newRow("inner folder's name taken after, zip")
            << "taken-after.zip" << QStringList{"--nested"} << jarInside << 1 << "1 entry could not be written";
        QTest::newRow("inner folder's name taken after, tar")
            << "taken-after.tar" << QStringList{"--nested"} << jarInside << 1 << "1 entry could not be written";
        // copies.zip holds two jars with the same contents. Each jar gives its own three rows, and
        // one other entry is damaged.
        QStringList copies{"lib/copies.zip", "lib/copies.zip!/d.txt", "lib/copies.zip!/e.txt"};
        for (const char *jarName : {"a.jar", "b.jar"})
            copies << QStringLiteral("lib/copies.zip!/%1").arg(QLatin1String(jarName))
                   << QStringLiteral("lib/copies.zip!/%1!/META-INF/MANIFEST.MF").arg(QLatin1String(jarName))
                   << QStringLiteral("lib/copies.zip!/%1!/com/example/App.class").arg(QLatin1String(jarName));
        QTest::newRow("copies inside, one damaged")
            << "copies.zip" << QStringList{"--nested"} << copies << 1
            << "lib/copies.zip: 1 entry failed its CRC or length check";
        // No exact rows are given for bomb42.zip; rows() checks it by another rule.
        QTest::newRow("42-like bomb, deepest") << "bomb42.zip" << QStringList{"--nested=8"} << QStringList{}
                                               << 1 << "the byte budget for archives within archives was spent";
    }

    void rows()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(QStringList, inner);
        QFETCH(int, exitCode);
        QFETCH(QString, said);

        const ListerResult r = runLister(args + QStringList{archive(name)});
        QCOMPARE(r.exitCode, exitCode);
        // An empty "said" means standard error must be entirely empty, not merely free of some
        // message.
        if (said.isEmpty())
            QCOMPARE(r.err, QString());
        else
            QVERIFY2(r.err.contains(said), qPrintable(r.err));
        const QString prefix = archive(name) + QLatin1Char('/');
        QStringList got;
        for (const QString &line : r.lines) {
            // Every row must start with the archive path and '/'. The rest is the path inside,
            // compared below.
            QVERIFY2(line.startsWith(prefix), qPrintable(line));
            got << line.mid(prefix.size());
        }
        // There are too many rows from bomb42.zip to list. It is enough that some rows appear and
        // none are the zeros.bin files beyond the byte budget.
        if (name == QLatin1String("bomb42.zip")) {
            // Thousands of inner zips: none of the zeros past the budget is a row.
            QVERIFY(!got.isEmpty());
            for (const QString &path : got)
                QVERIFY2(!path.endsWith(QLatin1String("zeros.bin")), qPrintable(path));
            return;
        }
        // Both lists are sorted, so only the set of rows is compared, not their order.
        std::sort(got.begin(), got.end());
        std::sort(inner.begin(), inner.end());
        QCOMPARE(got, inner);
    }

    void columnsReadBack_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("tsv") << "tsv";
        QTest::newRow("csv") << "csv";
        QTest::newRow("jsonl") << "jsonl";
    }

    // The class file two archives down: its chain and its own path, in
    // each format's own terms; a file of the archive given has no chain.
    void columnsReadBack()
    {
        QFETCH(QString, format);
        const ListerResult r = runLister({"--nested", "--format=" + format, archive("outer.zip")});
        // The damaged entry in bad.jar makes every format exit with 1.
        QCOMPARE(r.exitCode, 1);
        QList<QStringList> records;  // archive, inside, path
        for (const QString &line : r.lines) {
            if (format == QLatin1String("jsonl")) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                if (o.value("type").toString() != QLatin1String("file"))
                    continue;
                QStringList inside;
                // jsonl gives the chain as an array. Joining it with "!/" puts it in the same form
                // as the tsv and csv inside column.
                for (const QJsonValue &v : o.value("inside").toArray())
                    inside << v.toString();
                records << QStringList{o.value("archive").toString(), inside.join("!/"), o.value("path").toString()};
            } else {
                QString text = line;
                // CSV lines may end in CRLF. The \r is removed so the last cell compares cleanly.
                if (text.endsWith(QLatin1Char('\r')))
                    text.chop(1);
                // A plain split is enough here because none of these archive or entry names
                // contain commas or tabs.
                const QStringList cells = text.split(format == QLatin1String("csv") ? QLatin1Char(',') : QLatin1Char('\t'));
                if (cells.value(0) == QLatin1String("archive")) {
                    QCOMPARE(cells.mid(0, 3), (QStringList{"archive", "inside", "path"}));
                    continue;
                }
                // The header row is checked and skipped, as are #account lines, so only file rows
                // are counted.
                if (cells.value(0) != QLatin1String("#account"))
                    records << cells.mid(0, 3);
            }
        }
        // That makes eight file rows: five at or above the war level and three inside the jars.
        QCOMPARE(records.size(), kWarFiles.size() + kJarFiles.size());
        // A row inside app.jar has both archives in its inside column, and its path is relative to
        // the jar.
        QVERIFY(records.contains(QStringList{archive("outer.zip"), "deploy/site.war!/WEB-INF/lib/app.jar",
                                             "com/example/App.class"}));
        QVERIFY(records.contains(QStringList{archive("outer.zip"), "deploy/site.war", "WEB-INF/web.xml"}));
        // A file of outer.zip itself has an empty inside column.
        QVERIFY(records.contains(QStringList{archive("outer.zip"), "", "readme.txt"}));
    }
};

QTEST_GUILESS_MAIN(TestListerNested)
#include "tst_listernested.moc"
