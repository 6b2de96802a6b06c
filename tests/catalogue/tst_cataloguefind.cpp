// The catalogue's search takes short cuts (trigram look-ups, matching on a
// row's bytes, folders read whole): whatever it finds must be exactly what
// the find rules themselves find, row by row and in listing order, for
// plain and non-ASCII rows alike, inside inner archives or not, with and
// without limits.

#include "ArchiveAccount.h"
#include "Catalogue.h"
#include "FindText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Records five archives into one catalogue once. Then, for each pattern, it checks Catalogue::find
// against a plain pass of FindText over every recorded row, with no limits, with a row limit and
// with a read limit.
class TestCatalogueFind : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Catalogue m_catalogue;
    // Filled by record in the same order the archives are remembered, so it is the listing order
    // find must follow.
    QVector<FoundFile> m_rows;  // every recorded row, in listing order

    // With `depth`, every "!/" in a path ends an inner archive.
    void record(const QString &archiveName, const QStringList &inner, int depth = 0)
    {
        // The archive file needs only to exist: its bytes are a placeholder, since the listing is
        // handed to remember directly.
        const QString archive = m_dir.filePath(archiveName);
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not read");
        file.close();
        QVector<FoundFile> files;
        for (const QString &path : inner) {
            FoundFile f;
            f.inner = path;
            f.row = archive + QLatin1Char('/') + path;
            // Size and time are fixed made-up values; only the paths matter for finding.
            f.size = path.size();
            f.modified = 1700000000;
            // For site.war!/WEB-INF/lib/app.jar!/x.class the first !/ at 8 adds site.war and sets
            // innermostAt to 10; the next at 29 adds WEB-INF/lib/app.jar and sets it to 31. With
            // depth 0 the loop never runs, so odd!/name stays a plain row.
            for (qsizetype at = depth > 0 ? path.indexOf(QLatin1String("!/")) : -1; at >= 0;
                 at = path.indexOf(QLatin1String("!/"), at + 2)) {
                f.inside << path.mid(f.innermostAt, at - f.innermostAt);
                f.innermostAt = at + 2;
            }
            files.append(f);
        }
        m_catalogue.remember(archive, ListingSettings{QString(), depth}, files, ArchiveAccount(archive));
        // Every remember must leave no problem behind, or later comparisons would test a partial
        // catalogue.
        QCOMPARE(m_catalogue.problem(), QString());
        m_rows += files;
    }

    QStringList expected(const QString &pattern) const
    {
        // The reference answer: every recorded row that FindText matches, in recording order.
        const FindText text(pattern);
        QStringList rows;
        for (const FoundFile &f : m_rows)
            if (text.matches(f.row, f.inner))
                rows << rowText(f.row, f.inside, f.innermostAt);
        return rows;
    }

    // The row with its chain of inner archives, when it has one.
    static QString rowText(const QString &row, const QStringList &inside, qsizetype innermostAt)
    {
        if (inside.isEmpty())
            return row;
        // For example, row [site.war|WEB-INF/lib/app.jar @31], so the chain and its offset are
        // compared as well as the row.
        return QStringLiteral("%1 [%2 @%3]").arg(row, inside.join(QLatin1Char('|'))).arg(innermostAt);
    }

    QStringList found(const QString &pattern, Catalogue::Limits &limits)
    {
        QStringList rows;
        QString problem;
        // A failed search shows up as a final failed: row carrying the problem, so the comparison
        // prints why it failed.
        if (!m_catalogue.find(
                FindText(pattern),
                [&](const Catalogue::Found &f) { rows << rowText(f.row(), f.inside, f.innermostAt); }, problem,
                limits))
            rows << QStringLiteral("failed: ") + problem;
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString problem;
        // Opened in Record mode, because remember writes into it.
        QVERIFY2(m_catalogue.open(m_dir.filePath(QStringLiteral("c.sqlite")), Catalogue::Mode::Record, problem),
                 qPrintable(problem));
        // Forty bulk rows give a pattern such as item3 eleven matches (item3 and item30 to
        // item39), more than any limit below.
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("bulk/item%1.dat").arg(i);
        record(QStringLiteral("plain.zip"), QStringList{"Report.TXT", "docs/report-2.txt", "docs/deep/x*y.txt",
                                                        "what?.md", "s/r", "odd!/name", "1a3", "1234", "a b/c d.txt"} + many);
        // Holds non-ASCII rows, including a Kelvin sign beside a plain kelvin row, for the
        // case-related patterns.
        record(QStringLiteral("Ünïcode.zip"), {"straße/Äpfel.txt", "\u212Aelvin.txt", "kelvin.txt", "docs/ü.txt"});
        // An archive with no rows at all must add nothing to any result.
        record(QStringLiteral("empty.zip"), {});
        record(QStringLiteral("site.zip"),
               {"index.html", "site.war!/WEB-INF/lib/app.jar!/x.class", "site.war!/WEB-INF/lib/app.jar!/y/Report.class",
                "site.war!/web.xml", "site.war!/WEB-INF/lib/ün.jar!/x.class", "other.war!/web.xml"},
               2);
        record(QStringLiteral("last.zip"), {"README", "docs/readme.txt", "folder/sub/deeper/name"});
    }

    void findsWhatTheRulesFind_data()
    {
        QTest::addColumn<QString>("pattern");
        // Patterns mix plain text, * and ? wildcards, slashes, archive names, !/ chains and
        // non-ASCII text.
        for (const char *p : {"report", "REPORT", "rep", "re", "r", "x", "zzz", ".txt", "*.txt", "*.TXT", "docs/*",
                              "docs/", "/docs/", "?eport*", "*", "?", "??", "*?*", "**", "x*y", "what?", "s/r",
                              "1?3", "a b/c", "plain.zip/d", "zip/", "p/R", "item3", "bulk/", "bulk", "*item?.dat",
                              "ü", "Ü", "Ä", "straße", "STRASSE", "kelvin", "KELVIN", "\u212A", "elvin.txt",
                              "/sub/deeper/", "deeper/na", "folder/*/name", "last.zip/*", "code.zip/ü",
                              "war!/", "jar!/x", "app.jar", "lib/app.jar!/y/rep", "site.zip/site", "*.class",
                              "site.war!/WEB-INF/*", "x.class", "ün.jar!/", "d!/n", "web.xml", "!"})
            QTest::newRow(p) << QString::fromUtf8(p);
    }

    void findsWhatTheRulesFind()
    {
        QFETCH(QString, pattern);
        const QStringList rules = expected(pattern);
        Catalogue::Limits all;
        QCOMPARE(found(pattern, all), rules);
        // Without limits, nothing may be flagged as left out or cut short.
        QVERIFY(!all.moreRows && !all.cut);

        Catalogue::Limits two;
        two.rows = 2;
        // With a limit of two rows, find returns the first two matches, and moreRows is set only
        // when the rules find more than two.
        QCOMPARE(found(pattern, two), rules.mid(0, 2));
        QCOMPARE(two.moreRows, rules.size() > 2);

        // Cut short by the rows it may read: never more than the rules find,
        // in the same order, and said.
        Catalogue::Limits few;
        // Capping the rows read at six may stop the search early. The result must still be the
        // leading part of the full answer, and when it is shorter, cut must be set.
        few.examined = 6;
        const QStringList part = found(pattern, few);
        QCOMPARE(part, rules.mid(0, part.size()));
        if (part.size() < rules.size())
            QVERIFY(few.cut);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueFind)
#include "tst_cataloguefind.moc"
