// The catalogue's search takes short cuts (trigram look-ups, matching on a
// row's bytes, folders read whole): whatever it finds must be exactly what
// the find rules themselves find, row by row and in listing order, for
// plain and non-ASCII rows alike, with and without limits.

#include "ArchiveAccount.h"
#include "Catalogue.h"
#include "FindText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCatalogueFind : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Catalogue m_catalogue;
    QVector<FoundFile> m_rows;  // every recorded row, in listing order

    void record(const QString &archiveName, const QStringList &inner)
    {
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
            f.size = path.size();
            f.modified = 1700000000;
            files.append(f);
        }
        m_catalogue.remember(archive, QString(), files, ArchiveAccount(archive));
        QCOMPARE(m_catalogue.problem(), QString());
        m_rows += files;
    }

    QStringList expected(const QString &pattern) const
    {
        const FindText text(pattern);
        QStringList rows;
        for (const FoundFile &f : m_rows)
            if (text.matches(f.row, f.inner))
                rows << f.row;
        return rows;
    }

    QStringList found(const QString &pattern, Catalogue::Limits &limits)
    {
        QStringList rows;
        QString problem;
        if (!m_catalogue.find(FindText(pattern), [&](const Catalogue::Found &f) { rows << f.row(); }, problem,
                              limits))
            rows << QStringLiteral("failed: ") + problem;
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString problem;
        QVERIFY2(m_catalogue.open(m_dir.filePath(QStringLiteral("c.sqlite")), Catalogue::Mode::Record, problem),
                 qPrintable(problem));
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("bulk/item%1.dat").arg(i);
        record(QStringLiteral("plain.zip"), QStringList{"Report.TXT", "docs/report-2.txt", "docs/deep/x*y.txt",
                                                        "what?.md", "s/r", "1a3", "1234", "a b/c d.txt"} + many);
        record(QStringLiteral("Ünïcode.zip"), {"straße/Äpfel.txt", "\u212Aelvin.txt", "kelvin.txt", "docs/ü.txt"});
        record(QStringLiteral("empty.zip"), {});
        record(QStringLiteral("last.zip"), {"README", "docs/readme.txt", "folder/sub/deeper/name"});
    }

    void findsWhatTheRulesFind_data()
    {
        QTest::addColumn<QString>("pattern");
        for (const char *p : {"report", "REPORT", "rep", "re", "r", "x", "zzz", ".txt", "*.txt", "*.TXT", "docs/*",
                              "docs/", "/docs/", "?eport*", "*", "?", "??", "*?*", "**", "x*y", "what?", "s/r",
                              "1?3", "a b/c", "plain.zip/d", "zip/", "p/R", "item3", "bulk/", "bulk", "*item?.dat",
                              "ü", "Ü", "Ä", "straße", "STRASSE", "kelvin", "KELVIN", "\u212A", "elvin.txt",
                              "/sub/deeper/", "deeper/na", "folder/*/name", "last.zip/*", "code.zip/ü"})
            QTest::newRow(p) << QString::fromUtf8(p);
    }

    void findsWhatTheRulesFind()
    {
        QFETCH(QString, pattern);
        const QStringList rules = expected(pattern);
        Catalogue::Limits all;
        QCOMPARE(found(pattern, all), rules);
        QVERIFY(!all.moreRows && !all.cut);

        Catalogue::Limits two;
        two.rows = 2;
        QCOMPARE(found(pattern, two), rules.mid(0, 2));
        QCOMPARE(two.moreRows, rules.size() > 2);

        // Cut short by the rows it may read: never more than the rules find,
        // in the same order, and said.
        Catalogue::Limits few;
        few.examined = 6;
        const QStringList part = found(pattern, few);
        QCOMPARE(part, rules.mid(0, part.size()));
        if (part.size() < rules.size())
            QVERIFY(few.cut);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueFind)
#include "tst_cataloguefind.moc"
