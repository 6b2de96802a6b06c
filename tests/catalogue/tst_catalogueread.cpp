// The catalogue through the real quillfern-list, read: files it must leave
// alone, a file of the first version read and brought forward, and --find.

#include "CatalogueTestFiles.h"
#include "ListerProcess.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes a catalogue back to the first version's shape: no chains, and the
// unused column each row had for them.
bool makeFirstVersion(const QString &db)
{
    // The view and the index are dropped before the chain column because SQLite will not drop a
    // column that an index or a view still uses. The view is then rebuilt over the new inside
    // column, so every existing row reads with an empty inside. The && means exec runs only if
    // open succeeded.
    sqlite3 *h = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(db).constData(), &h) == SQLITE_OK
              && sqlite3_exec(h, R"SQL(
DROP VIEW row_path;
DROP INDEX entry_chain;
ALTER TABLE entry DROP COLUMN chain;
DROP TABLE chain;
ALTER TABLE entry ADD COLUMN inside TEXT NOT NULL DEFAULT '';
CREATE VIEW row_path AS
  SELECT a.shown AS archive, e.inside AS inside, f.path || e.name AS path,
         e.size AS size, e.mtime AS mtime, e.id - a.first_row AS position,
         a.listed_at AS listed_at
  FROM archive a JOIN entry e ON e.id BETWEEN a.first_row AND a.first_row + a.row_count - 1
  JOIN folder f ON f.id = e.folder;
PRAGMA user_version = 1;
)SQL", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs whatever open and exec returned, since sqlite3_open can hand back a handle even when it
    // fails.
    sqlite3_close(h);
    return ok;
}

} // namespace

// Every slot works on the catalogue path m_db, the archives m_a and m_b, and the folder m_dir, all
// set up through TwoArchivesFolder. QtTest calls init before each test function and each data row,
// so every row starts from a fresh folder.
class TestCatalogueRead : public QObject, private TwoArchivesFolder {
    Q_OBJECT

private slots:
    void init() { QVERIFY(freshFolder()); }

    // Left byte for byte as it was; the run lists, says so once, and --find
    // cannot answer.
    void notACatalogueIsLeftAlone_data()
    {
        // foreign is a text file that is not SQLite at all. damaged is a real catalogue with pages
        // overwritten. newer is a catalogue whose user_version is above any the lister writes.
        // other is an SQLite database whose user_version is 0.
        QTest::addColumn<QString>("kind");
        QTest::newRow("foreign") << "foreign";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("newer") << "newer";
        QTest::newRow("other database") << "other";
    }
    void notACatalogueIsLeftAlone()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("foreign")) {
            QFile f(m_db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 24 bytes repeated 300 times gives 7,200 bytes of plain text. The text holds
            // "report", the word the later --find looks for.
            f.write(QByteArray("name,size\nreport.txt,12\n").repeated(300));
        } else {
            // Every kind except foreign starts from a real catalogue recorded from both archives.
            QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b}).exitCode, 0);
            sqlite3 *h = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &h), SQLITE_OK);
            // For damaged, switching the journal mode to DELETE folds any write-ahead content into
            // the main file. That way, overwriting the main file's bytes reaches the data.
            const char *sql = kind == QLatin1String("newer") ? "PRAGMA user_version = 99"
                              : kind == QLatin1String("other") ? "PRAGMA user_version = 0"
                                                               : "PRAGMA journal_mode = DELETE";
            QCOMPARE(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(h);
            if (kind == QLatin1String("damaged")) {
                QFile f(m_db);
                QVERIFY(f.open(QIODevice::ReadWrite));
                // The file must be over 16,384 bytes. Bytes 8,192 to 16,383 get a fixed filler,
                // and the first 8,192 bytes, header included, are left as they were.
                QVERIFY(f.size() > 4 * 4096);
                f.seek(2 * 4096);
                f.write(QByteArray(2 * 4096, '\x5a'));
            }
        }
        // The bytes are taken after setup, so the final comparison proves that neither the listing
        // nor --find wrote to the file.
        QFile before(m_db);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();

        const ListerResult run = runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b});
        QCOMPARE(run.exitCode, 0);
        // A catalogue that cannot be used must not change the listing: it equals a run without
        // --catalogue.
        QCOMPARE(run.lines, runLister({m_a, m_b}).lines);
        // Exactly one line on stderr; it must name the file and say it lists "without recording".
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.contains(m_db) && run.err.contains(QLatin1String("without recording")), qPrintable(run.err));
        const ListerResult find = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--find"),
                                             QStringLiteral("report")});
        // The test expects exit code 3 and no rows when --find has no usable catalogue.
        QCOMPARE(find.exitCode, 3);
        QVERIFY(find.lines.isEmpty());
        QFile after(m_db);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() == bytes);
    }

    // --find gives each row its chain: the row reads through it, and the
    // formats with columns carry it as a nested listing does.
    void findGivesTheChain_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("line");  // "DIR" stands for the archives' folder
        QTest::newRow("text") << "text" << "DIR/outer.zip/deploy/site.war!/WEB-INF/lib/app.jar!/com/example/App.class";
        // In tsv the chain is one field whose members are joined by "!/" with no trailing
        // separator. The line ends at the size, 256, and the tab before the modified time. Only
        // this prefix is compared.
        QTest::newRow("tsv") << "tsv"
                             << "DIR/outer.zip\tdeploy/site.war!/WEB-INF/lib/app.jar\tcom/example/App.class\t256\t";
        // In jsonl, inside is an array with one element per chain member. Everything from the
        // listed time on is left unchecked.
        QTest::newRow("jsonl") << "jsonl"
                               << "{\"archive\":\"DIR/outer.zip\",\"inside\":[\"deploy/site.war\","
                                  "\"WEB-INF/lib/app.jar\"],\"listed\":";
    }
    void findGivesTheChain()
    {
        QFETCH(QString, format);
        QFETCH(QString, line);
        // outer.zip holds site.war, which holds app.jar. It is recorded with --nested next to the
        // plain archive m_a.
        const QString outer = makeNestedZip(m_dir->path());
        QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--nested"), outer, m_a}).exitCode, 0);
        // The pattern runs across the "!/" chain separators, so it can match only the class file
        // inside app.jar.
        const ListerResult r = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"), format,
                                          QStringLiteral("--find"), QStringLiteral("*jar!/com/*.class")});
        QCOMPARE(r.exitCode, 0);
        // Only tsv writes a header line here, so the one found row sits at index 1 for tsv and
        // index 0 otherwise.
        const int header = format == QLatin1String("tsv") ? 1 : 0;
        QCOMPARE(r.lines.size(), header + 1);
        if (header)
            QCOMPARE(r.lines.at(0), QStringLiteral("archive\tinside\tpath\tsize\tmodified\tlisted\tstate"));
        // startsWith is used because the fields after the checked prefix carry times that differ
        // from run to run.
        QVERIFY2(r.lines.at(header).startsWith(QString(line).replace(QLatin1String("DIR"), m_dir->path())),
                 qPrintable(r.lines.at(header)));
    }

    // A file of the first version is read as it is, and the first run that
    // records into it brings it forward without losing a listing.
    void firstVersionIsMigrated()
    {
        const QStringList args{QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"),
                               QStringLiteral("jsonl"), m_a, m_b};
        // Recording in jsonl gives lines that the run after the migration can be compared against.
        const ListerResult first = runLister(args);
        QCOMPARE(first.exitCode, 0);
        QVERIFY(makeFirstVersion(m_db));
        const QStringList find{QStringLiteral("--catalogue"), m_db, QStringLiteral("--find"), QStringLiteral("report")};
        // The first-version file is read as it stands. "report" matches a.zip/docs/report1.txt,
        // a.zip/docs/report2.txt and b.zip/docs/report2.txt, giving three rows.
        const ListerResult before = runLister(find);
        QCOMPARE(before.exitCode, 0);
        QCOMPARE(before.lines.size(), 3);
        // Reading alone leaves the version at 1: only a recording run brings the file forward.
        QCOMPARE(query(m_db, "PRAGMA user_version"), QStringList{QStringLiteral("1")});

        const ListerResult again = runLister(args);
        QCOMPARE(again.exitCode, 0);
        // Exactly two lines of the recording run contain kNote. Once withoutAccounts has removed
        // its lines, the output must equal the first run's.
        QCOMPARE(again.lines.filter(kNote).size(), 2);
        QCOMPARE(withoutAccounts(again.lines), first.lines);
        // After recording, the file is at version 2, passes SQLite's integrity check, and no
        // longer has the inside column on entry.
        QCOMPARE(query(m_db, "PRAGMA user_version"), QStringList{QStringLiteral("2")});
        QCOMPARE(query(m_db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM pragma_table_info('entry') WHERE name = 'inside'"),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(runLister(find).lines, before.lines);
        // The rebuilt view reads every row of the two plain archives with an empty inside; the
        // test expects six such rows.
        QCOMPARE(query(m_db, "SELECT count(*) FROM row_path WHERE inside = ''"), QStringList{QStringLiteral("6")});
    }

    void findRules_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");  // archive name / inner path
        // A pattern without wildcards is a case-insensitive substring of the row. That is why "pn"
        // finds Pic.PNG, and why "s/report1" and "b.zip/de" can span a folder and a name, or the
        // archive and its path.
        QTest::newRow("substring, any case") << "REPORT2"
                                             << QStringList{"a.zip/docs/report2.txt", "b.zip/docs/report2.txt"};
        QTest::newRow("short substring") << "pn" << QStringList{"a.zip/img/Pic.PNG"};
        QTest::newRow("folder and name") << "s/report1" << QStringList{"a.zip/docs/report1.txt"};
        QTest::newRow("archive into path") << "b.zip/de" << QStringList{"b.zip/deep/er/notes.txt"};
        QTest::newRow("folder only") << "ep/ER" << QStringList{"b.zip/deep/er/notes.txt"};
        // A wildcard pattern must match the whole name, the whole inner path or the whole row.
        // "?op.md" matches the name top.md, while "*.tx" matches none of them to the end, so it
        // finds nothing.
        QTest::newRow("name pattern") << "*.png" << QStringList{"a.zip/img/Pic.PNG"};
        QTest::newRow("one character") << "?op.md" << QStringList{"a.zip/top.md"};
        QTest::newRow("inner path pattern") << "docs/*1.txt" << QStringList{"a.zip/docs/report1.txt"};
        QTest::newRow("whole row pattern") << "*b.zip*notes*" << QStringList{"b.zip/deep/er/notes.txt"};
        QTest::newRow("a pattern is whole") << "*.tx" << QStringList{};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void findRules()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        // The catalogue is recorded from both archives first, so the find reads only what the
        // catalogue holds.
        QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b}).exitCode, 0);
        const ListerResult r = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--find"), pattern});
        QCOMPARE(r.exitCode, 0);
        QStringList expected;
        // Each expected row is the archives' folder, a slash, then the archive and inner path. The
        // rows must come back in the order the data row lists them.
        for (const QString &row : found)
            expected << m_dir->path() + QLatin1Char('/') + row;
        QCOMPARE(r.lines, expected);
    }

    void findSaysTheArchivesState_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("unchanged");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("gone");
        QTest::newRow("tsv") << "tsv" << "\tunchanged" << "\tchanged" << "\tgone";
        QTest::newRow("csv") << "csv" << ",unchanged" << ",changed" << ",gone";
        QTest::newRow("jsonl") << "jsonl" << "\"state\":\"unchanged\"" << "\"state\":\"changed\""
                               << "\"state\":\"gone\"";
    }
    void findSaysTheArchivesState()
    {
        QFETCH(QString, format);
        QFETCH(QString, unchanged);
        QFETCH(QString, changed);
        QFETCH(QString, gone);
        // A third archive is recorded and then removed, so its row reports gone.
        const QString c = makeZip(m_dir->path(), QStringLiteral("c.zip"), {QStringLiteral("docs/c.txt")});
        QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b, c}).exitCode, 0);
        // Only b.zip's permissions are altered, and the test expects its rows to report changed.
        QVERIFY(QFile::setPermissions(m_b, QFile::ReadOwner));
        QVERIFY(QFile::remove(c));
        const ListerResult r = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"), format,
                                          QStringLiteral("--find"), QStringLiteral("docs/")});
        QCOMPARE(r.exitCode, 0);
        const int header = format == QLatin1String("jsonl") ? 0 : 1;
        // "docs/" matches report1 and report2 in a.zip, report2 in b.zip and c.txt in c.zip: four
        // rows, plus the header line that tsv and csv write.
        QCOMPARE(r.lines.size(), header + 4);
        for (int i = header; i < r.lines.size(); ++i) {
            const QString &line = r.lines.at(i);
            // Each row's expected state is chosen by which archive name the line holds; a row from
            // neither a.zip nor b.zip must be c.zip's gone.
            const QString &state = line.contains(QLatin1String("a.zip")) ? unchanged
                                   : line.contains(QLatin1String("b.zip")) ? changed
                                                                          : gone;
            // The state must be the last field, be followed by a comma, or sit before a trailing
            // carriage return, which covers how tsv, csv and jsonl end their lines.
            QVERIFY2(line.endsWith(state) || line.contains(state + QLatin1Char(',')) || line.endsWith(state + '\r'),
                     qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogueRead)
#include "tst_catalogueread.moc"
