// The catalogue through the real quillfern-list: what it records, what it
// gives back and when it lists again, a run killed half-way, two runs
// recording at once, files it must leave alone, and --find.

#include "ListerProcess.h"
#include "ZipBuilder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

const QString kNote = QStringLiteral("(unchanged since)");

// The first column of every row `sql` gives, read without writing.
QStringList query(const QString &db, const char *sql)
{
    QStringList values;
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 30000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else
            values << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return values;
}

// Stored entries: an archive's size is fixed by its names' and data's lengths.
QString makeZip(const QString &dir, const QString &name, const QStringList &files)
{
    QVector<BuiltEntry> entries;
    for (const QString &file : files)
        entries.append({file.toUtf8(), file.toUtf8().toUpper(), false, false, nullptr});
    const QString path = dir + QLatin1Char('/') + name;
    return writeZip(path, entries) ? path : QString();
}

// A zip holding `files`, each given as its name and its bytes.
QByteArray zipBytes(const QString &dir, const QVector<QPair<QString, QByteArray>> &files)
{
    QVector<BuiltEntry> entries;
    for (const auto &file : files)
        entries.append({file.first.toUtf8(), file.second, false, false, nullptr});
    const QString path = dir + QStringLiteral("/inner.tmp");
    QFile f(path);
    if (!writeZip(path, entries) || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = f.readAll();
    f.remove();
    return bytes;
}

// An archive two levels deep: a jar in a war in a zip.
QString makeNestedZip(const QString &dir)
{
    const QByteArray jar = zipBytes(dir, {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                          {"com/example/App.class", QByteArray(256, 'c')}});
    const QByteArray war = zipBytes(dir, {{"WEB-INF/web.xml", "<web-app/>\n"}, {"WEB-INF/lib/app.jar", jar}});
    const QByteArray outer = zipBytes(dir, {{"readme.txt", "read me\n"}, {"deploy/site.war", war}});
    const QString path = dir + QStringLiteral("/outer.zip");
    QFile f(path);
    return !outer.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(outer) == outer.size() ? path : QString();
}

// Takes a catalogue back to the first version's shape: no chains, and the
// unused column each row had for them.
bool makeFirstVersion(const QString &db)
{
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
    sqlite3_close(h);
    return ok;
}

QStringList withoutAccounts(const QStringList &lines)
{
    QStringList files;
    for (const QString &line : lines)
        if (!line.contains(QLatin1String("\"type\":\"account\"")) && !line.startsWith(QLatin1String("#account")))
            files << line;
    return files;
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_db = m_dir->filePath(QStringLiteral("listings.db"));
        m_a = makeZip(m_dir->path(), QStringLiteral("a.zip"),
                      {QStringLiteral("top.md"), QStringLiteral("docs/report1.txt"),
                       QStringLiteral("docs/report2.txt"), QStringLiteral("img/Pic.PNG")});
        m_b = makeZip(m_dir->path(), QStringLiteral("b.zip"),
                      {QStringLiteral("docs/report2.txt"), QStringLiteral("deep/er/notes.txt")});
        QVERIFY(!m_a.isEmpty() && !m_b.isEmpty());
    }

    void reuseGivesTheSameRows_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << "text";
        QTest::newRow("jsonl") << "jsonl";
        QTest::newRow("tsv") << "tsv";
    }
    void reuseGivesTheSameRows()
    {
        QFETCH(QString, format);
        const QStringList args{QStringLiteral("--format"), format, m_a, m_b};
        const ListerResult fresh = runLister(args);
        const ListerResult first = runLister(QStringList{QStringLiteral("--catalogue"), m_db} + args);
        const ListerResult again = runLister(QStringList{QStringLiteral("--catalogue"), m_db} + args);
        QCOMPARE(fresh.exitCode, 0);
        QCOMPARE(first.lines, fresh.lines);
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.err.isEmpty(), qPrintable(again.err));
        // Given back: the account says so (in the formats that carry it).
        QStringList files;
        for (const QString &line : again.lines)
            if (!line.contains(kNote))
                files << line;
        QCOMPARE(files, fresh.lines);
        if (format != QLatin1String("text"))
            QCOMPARE(again.lines.size() - files.size(), 2);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_db).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // The archive is listed again, and its rows are the new ones.
    void changedArchiveIsListedAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("same size and time, new inode") << "replace";
        QTest::newRow("change time only") << "chmod";
        QTest::newRow("--recheck") << "recheck";
        QTest::newRow("other names encoding") << "encoding";
    }
    void changedArchiveIsListedAgain()
    {
        QFETCH(QString, change);
        const QStringList record{QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"),
                                 QStringLiteral("jsonl"), m_a};
        QCOMPARE(runLister(record).exitCode, 0);
        QStringList args = record;
        if (change == QLatin1String("replace")) {
            struct stat before {};
            QCOMPARE(::stat(QFile::encodeName(m_a).constData(), &before), 0);
            // The same lengths: the same size; the old time set back.
            const QString other = makeZip(m_dir->path(), QStringLiteral("new.zip"),
                                          {QStringLiteral("top.mx"), QStringLiteral("docs/report1.txt"),
                                           QStringLiteral("docs/report2.txt"), QStringLiteral("img/Pic.PNG")});
            const struct utimbuf times{before.st_atime, before.st_mtime};
            QCOMPARE(::utime(QFile::encodeName(other).constData(), &times), 0);
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_a).constData()), 0);
            QCOMPARE(QFileInfo(m_a).size(), qint64(before.st_size));
        } else if (change == QLatin1String("chmod")) {
            QVERIFY(QFile::setPermissions(m_a, QFile::ReadOwner));
        } else if (change == QLatin1String("recheck")) {
            args << QStringLiteral("--recheck");
        } else {
            args << QStringLiteral("--names-encoding") << QStringLiteral("CP866");
        }
        const ListerResult again = runLister(args);
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(!again.lines.join(QLatin1Char('\n')).contains(kNote), qPrintable(again.lines.join('\n')));
        args.removeAll(QStringLiteral("--recheck"));
        const ListerResult fresh = runLister(args.mid(2));
        QCOMPARE(again.lines, fresh.lines);
        // Recorded anew: the next run gives back what this one listed.
        const ListerResult third = runLister(args);
        QVERIFY(third.lines.join(QLatin1Char('\n')).contains(kNote));
        QCOMPARE(withoutAccounts(third.lines), fresh.lines);
    }

    // An entry that could not be written (here a file where a folder must
    // go, but as well a full disk) may be this machine's doing: such a
    // listing is not given back; the next run lists the archive again.
    void unwrittenEntriesAreListedAgain()
    {
        const QString clash = makeZip(m_dir->path(), QStringLiteral("clash.zip"),
                                      {QStringLiteral("x"), QStringLiteral("x/y")});
        const QStringList args{QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"),
                               QStringLiteral("jsonl"), clash, m_a};
        const ListerResult first = runLister(args);
        QCOMPARE(first.exitCode, 1);
        QVERIFY(first.err.contains(QLatin1String("could not be written")));
        const ListerResult again = runLister(args);
        QCOMPARE(again.exitCode, 1);
        // Only the archive listed whole comes back from the catalogue.
        QCOMPARE(again.lines.filter(kNote).size(), 1);
        QVERIFY(again.lines.filter(kNote).at(0).contains(QLatin1String("a.zip")));
        QCOMPARE(withoutAccounts(again.lines), withoutAccounts(first.lines));
    }

    // kill -9 in the middle of a run: the file is sound and holds every
    // archive finished before, with all its rows.
    void killedRunKeepsFinishedArchives()
    {
        QStringList archives;
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("dir%1/file%2.txt").arg(i % 7).arg(i);
        for (int i = 0; i < 300; ++i)
            archives << makeZip(m_dir->path(), QStringLiteral("k%1.zip").arg(i, 3, 10, QLatin1Char('0')), names);
        QTemporaryDir scratch(QStringLiteral("/dev/shm/qf-cat-XXXXXX"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), scratch.path());
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(listerProgram(), QStringList{QStringLiteral("--catalogue"), m_db, QStringLiteral("--quiet")} + archives);
        QVERIFY(p.waitForStarted());
        // Until three archives are recorded (or the run ends first, which
        // fails below).
        const char *count = "SELECT count(*) FROM archive";
        while (p.state() == QProcess::Running && query(m_db, count).value(0).toInt() < 3)
            p.waitForFinished(20);
        QCOMPARE(p.state(), QProcess::Running);
        p.kill();
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(query(m_db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        const int recorded = query(m_db, count).value(0).toInt();
        QVERIFY(recorded >= 3 && recorded < 300);
        QCOMPARE(query(m_db, "SELECT DISTINCT row_count FROM archive"), QStringList{QStringLiteral("200")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM entry"), QStringList{QString::number(recorded * 200)});
        // Finished archives in order: the first ones of the list.
        QCOMPARE(query(m_db, "SELECT shown FROM archive ORDER BY first_row"), archives.mid(0, recorded));
    }

    void twoRecordersAtOnce()
    {
        QStringList archives;
        for (int i = 0; i < 40; ++i)
            archives << makeZip(m_dir->path(), QStringLiteral("t%1.zip").arg(i),
                                {QStringLiteral("x%1/a.txt").arg(i), QStringLiteral("b%1.txt").arg(i)});
        QTemporaryDir s1(QStringLiteral("/dev/shm/qf-cat-XXXXXX")), s2(QStringLiteral("/dev/shm/qf-cat-XXXXXX"));
        QProcess p1, p2;
        for (QProcess *p : {&p1, &p2}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TEMP"), (p == &p1 ? s1 : s2).path());
            p->setProcessEnvironment(env);
        }
        // Both over every archive, one from each end.
        QStringList reversed(archives.crbegin(), archives.crend());
        p1.start(listerProgram(), QStringList{QStringLiteral("--catalogue"), m_db} + archives);
        p2.start(listerProgram(), QStringList{QStringLiteral("--catalogue"), m_db} + reversed);
        for (QProcess *p : {&p1, &p2}) {
            QVERIFY(p->waitForFinished(300000));
            QCOMPARE(p->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(p->readAllStandardError()), QString());
        }
        QCOMPARE(query(m_db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM archive"), QStringList{QStringLiteral("40")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM entry"), QStringList{QStringLiteral("80")});
    }

    // Left byte for byte as it was; the run lists, says so once, and --find
    // cannot answer.
    void notACatalogueIsLeftAlone_data()
    {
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
            f.write(QByteArray("name,size\nreport.txt,12\n").repeated(300));
        } else {
            QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b}).exitCode, 0);
            sqlite3 *h = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &h), SQLITE_OK);
            const char *sql = kind == QLatin1String("newer") ? "PRAGMA user_version = 99"
                              : kind == QLatin1String("other") ? "PRAGMA user_version = 0"
                                                               : "PRAGMA journal_mode = DELETE";
            QCOMPARE(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(h);
            if (kind == QLatin1String("damaged")) {
                QFile f(m_db);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.size() > 4 * 4096);
                f.seek(2 * 4096);
                f.write(QByteArray(2 * 4096, '\x5a'));
            }
        }
        QFile before(m_db);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();

        const ListerResult run = runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, runLister({m_a, m_b}).lines);
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.contains(m_db) && run.err.contains(QLatin1String("without recording")), qPrintable(run.err));
        const ListerResult find = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--find"),
                                             QStringLiteral("report")});
        QCOMPARE(find.exitCode, 3);
        QVERIFY(find.lines.isEmpty());
        QFile after(m_db);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() == bytes);
    }

    // Recorded with its depth and its chains, given back as a fresh nested
    // listing gives it; at another depth the archive is listed again.
    void nestedListingIsReusedAtItsDepth_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << "text";
        QTest::newRow("jsonl") << "jsonl";
        QTest::newRow("tsv") << "tsv";
    }
    void nestedListingIsReusedAtItsDepth()
    {
        QFETCH(QString, format);
        const QString outer = makeNestedZip(m_dir->path());
        QVERIFY(!outer.isEmpty());
        const QStringList catalogue{QStringLiteral("--catalogue"), m_db};
        const QStringList args{QStringLiteral("--nested"), QStringLiteral("--format"), format, outer, m_a};
        const ListerResult fresh = runLister(args);
        QCOMPARE(fresh.exitCode, 0);
        QVERIFY(fresh.lines.join('\n').contains(QLatin1String("com/example/App.class")));
        QCOMPARE(runLister(catalogue + args).lines, fresh.lines);
        const char *listedAt = "SELECT listed_at FROM archive ORDER BY id";
        const QStringList recorded = query(m_db, listedAt);
        const ListerResult again = runLister(catalogue + args);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(withoutAccounts(again.lines), withoutAccounts(fresh.lines));
        // Given back, not listed and recorded anew.
        QCOMPARE(query(m_db, listedAt), recorded);
        if (format != QLatin1String("text"))
            QCOMPARE(again.lines.filter(kNote).size(), 2);
        QCOMPARE(query(m_db, "SELECT DISTINCT depth FROM archive"), QStringList{QStringLiteral("3")});

        for (const QStringList &depth : {QStringList{QStringLiteral("--nested=1")}, QStringList()}) {
            const QStringList other = depth + args.mid(1);
            const ListerResult listed = runLister(catalogue + other);
            QVERIFY2(!listed.lines.join('\n').contains(kNote), qPrintable(listed.lines.join('\n')));
            QCOMPARE(listed.lines, runLister(other).lines);
        }
    }

    // --find gives each row its chain: the row reads through it, and the
    // formats with columns carry it as a nested listing does.
    void findGivesTheChain_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("line");  // "DIR" stands for the archives' folder
        QTest::newRow("text") << "text" << "DIR/outer.zip/deploy/site.war!/WEB-INF/lib/app.jar!/com/example/App.class";
        QTest::newRow("tsv") << "tsv"
                             << "DIR/outer.zip\tdeploy/site.war!/WEB-INF/lib/app.jar\tcom/example/App.class\t256\t";
        QTest::newRow("jsonl") << "jsonl"
                               << "{\"archive\":\"DIR/outer.zip\",\"inside\":[\"deploy/site.war\","
                                  "\"WEB-INF/lib/app.jar\"],\"listed\":";
    }
    void findGivesTheChain()
    {
        QFETCH(QString, format);
        QFETCH(QString, line);
        const QString outer = makeNestedZip(m_dir->path());
        QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--nested"), outer, m_a}).exitCode, 0);
        const ListerResult r = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"), format,
                                          QStringLiteral("--find"), QStringLiteral("*jar!/com/*.class")});
        QCOMPARE(r.exitCode, 0);
        const int header = format == QLatin1String("tsv") ? 1 : 0;
        QCOMPARE(r.lines.size(), header + 1);
        if (header)
            QCOMPARE(r.lines.at(0), QStringLiteral("archive\tinside\tpath\tsize\tmodified\tlisted\tstate"));
        QVERIFY2(r.lines.at(header).startsWith(QString(line).replace(QLatin1String("DIR"), m_dir->path())),
                 qPrintable(r.lines.at(header)));
    }

    // A file of the first version is read as it is, and the first run that
    // records into it brings it forward without losing a listing.
    void firstVersionIsMigrated()
    {
        const QStringList args{QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"),
                               QStringLiteral("jsonl"), m_a, m_b};
        const ListerResult first = runLister(args);
        QCOMPARE(first.exitCode, 0);
        QVERIFY(makeFirstVersion(m_db));
        const QStringList find{QStringLiteral("--catalogue"), m_db, QStringLiteral("--find"), QStringLiteral("report")};
        const ListerResult before = runLister(find);
        QCOMPARE(before.exitCode, 0);
        QCOMPARE(before.lines.size(), 3);
        QCOMPARE(query(m_db, "PRAGMA user_version"), QStringList{QStringLiteral("1")});

        const ListerResult again = runLister(args);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.lines.filter(kNote).size(), 2);
        QCOMPARE(withoutAccounts(again.lines), first.lines);
        QCOMPARE(query(m_db, "PRAGMA user_version"), QStringList{QStringLiteral("2")});
        QCOMPARE(query(m_db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM pragma_table_info('entry') WHERE name = 'inside'"),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(runLister(find).lines, before.lines);
        QCOMPARE(query(m_db, "SELECT count(*) FROM row_path WHERE inside = ''"), QStringList{QStringLiteral("6")});
    }

    void findRules_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");  // archive name / inner path
        QTest::newRow("substring, any case") << "REPORT2"
                                             << QStringList{"a.zip/docs/report2.txt", "b.zip/docs/report2.txt"};
        QTest::newRow("short substring") << "pn" << QStringList{"a.zip/img/Pic.PNG"};
        QTest::newRow("folder and name") << "s/report1" << QStringList{"a.zip/docs/report1.txt"};
        QTest::newRow("archive into path") << "b.zip/de" << QStringList{"b.zip/deep/er/notes.txt"};
        QTest::newRow("folder only") << "ep/ER" << QStringList{"b.zip/deep/er/notes.txt"};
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
        QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b}).exitCode, 0);
        const ListerResult r = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--find"), pattern});
        QCOMPARE(r.exitCode, 0);
        QStringList expected;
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
        const QString c = makeZip(m_dir->path(), QStringLiteral("c.zip"), {QStringLiteral("docs/c.txt")});
        QCOMPARE(runLister({QStringLiteral("--catalogue"), m_db, m_a, m_b, c}).exitCode, 0);
        QVERIFY(QFile::setPermissions(m_b, QFile::ReadOwner));
        QVERIFY(QFile::remove(c));
        const ListerResult r = runLister({QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"), format,
                                          QStringLiteral("--find"), QStringLiteral("docs/")});
        QCOMPARE(r.exitCode, 0);
        const int header = format == QLatin1String("jsonl") ? 0 : 1;
        QCOMPARE(r.lines.size(), header + 4);
        for (int i = header; i < r.lines.size(); ++i) {
            const QString &line = r.lines.at(i);
            const QString &state = line.contains(QLatin1String("a.zip")) ? unchanged
                                   : line.contains(QLatin1String("b.zip")) ? changed
                                                                          : gone;
            QVERIFY2(line.endsWith(state) || line.contains(state + QLatin1Char(',')) || line.endsWith(state + '\r'),
                     qPrintable(line));
        }
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_db, m_a, m_b;
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
