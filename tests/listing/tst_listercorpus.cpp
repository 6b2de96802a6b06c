// The command-line lister over the whole public corpus: every row the
// expected table asks for, and what it says about each incomplete archive.

#include "ListerProcess.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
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

} // namespace

class TestListerCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(QFile::exists(listerProgram()), qPrintable(listerProgram())); }
    void publicCorpusMatchesExpectations();
    void publicCorpusAccounts();

private:
    static ListerResult run(const QStringList &args) { return runLister(args); }
};

void TestListerCorpus::publicCorpusMatchesExpectations()
{
    QF_CORPUS_PATH(corpus, {});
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
    // The table was written when only zips were read: an archive of another
    // format under a zip's name is now listed by its content.
    expected["libarchive--compat_gzip_1-tgz.zip"].rows = {"f1", "f2", "f3", "d1/f1", "d1/f2", "d1/f3"};

    QStringList args;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        args << corpus + "/public/" + it.key();
    const ListerResult r = run(args);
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
void TestListerCorpus::publicCorpusAccounts()
{
    QF_CORPUS_PATH(corpus, QStringLiteral("public/"));
    const QStringList names = QDir(corpus).entryList({"*.zip"}, QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 70);
    QStringList args;
    for (const QString &name : names)
        args << corpus + name;
    const ListerResult r = run(args);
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

QTEST_GUILESS_MAIN(TestListerCorpus)
#include "tst_listercorpus.moc"
