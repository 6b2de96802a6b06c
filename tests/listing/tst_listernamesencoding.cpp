// quillfern-list --names-encoding: names without the UTF-8 flag read in the
// encoding given, for every archive of the run, or found out per archive;
// what was done is in the jsonl account.

#include "ListerProcess.h"
#include "ZipBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These names are written without the UTF-8 flag, in CP737 and CP866 (see initTestCase). An
// archive's rows show them correctly only when that archive is read in its own code page.
const QString kGreek = QStringLiteral("Έγγραφα/Αναφορά.docx");
const QString kRussian = QStringLiteral("Документы/Отчёт за 2023 год.docx");

// The lister with the locale variables saying C.
ListerResult runInC(const QStringList &args)
{
    // LC_ALL is set in this process only around the one run, so the lister started by runLister
    // sees a C locale and later tests do not inherit it.
    qputenv("LC_ALL", "C.UTF-8");
    const ListerResult r = runLister(args);
    qunsetenv("LC_ALL");
    return r;
}

} // namespace

class TestListerNamesEncoding : public QObject {
    Q_OBJECT
    QTemporaryDir m_zips;
    QString m_greek, m_russian;

private slots:
    void initTestCase()
    {
        QVERIFY(m_zips.isValid());
        m_greek = m_zips.filePath(QStringLiteral("greek.zip"));
        m_russian = m_zips.filePath(QStringLiteral("russian.zip"));
        QVERIFY(writeFile(m_greek, legacyNamesZip({kGreek}, "CP737")));
        QVERIFY(writeFile(m_russian, legacyNamesZip({kRussian}, "CP866")));
    }

    void namesEncodingOption_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("greek");
        QTest::addColumn<QString>("russian");
        // The default and auto rows both expect this string for the Greek archive while the
        // Russian one comes out right. Detection therefore finds CP866 for the Russian names but
        // not CP737 for the Greek ones.
        const QString greekInCp437 = QStringLiteral("δÜÜ¿ÿ¡ÿ/Çñÿ¡ª¿ß.docx");
        QTest::newRow("default") << QStringList{} << greekInCp437 << kRussian;
        QTest::newRow("auto") << QStringList{"--names-encoding", "auto"} << greekInCp437 << kRussian;
        // Forcing CP737 for every archive fixes the Greek names but also reads the Russian archive
        // in CP737, which gives the second string.
        QTest::newRow("cp737 for every archive") << QStringList{"--names-encoding=CP737"} << kGreek
                                                 << QStringLiteral("ΕχςήυξφέΈ/Οέύ±έ πι 2023 μχν.docx");
    }

    void namesEncodingOption()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, greek);
        QFETCH(QString, russian);
        const ListerResult r = runInC(options + QStringList{m_greek, m_russian});
        QCOMPARE(r.exitCode, 0);
        // Each row is the archive path, a '/', and the decoded name, in the order the archives
        // were given.
        QCOMPARE(r.lines, (QStringList{m_greek + QLatin1Char('/') + greek, m_russian + QLatin1Char('/') + russian}));
    }

    void unknownEncodingIsAUsageError()
    {
        // An unknown code page is a usage error: the run exits with 2, prints no rows, and names
        // the rejected value on standard error.
        const ListerResult r = runInC({QStringLiteral("--names-encoding"), QStringLiteral("CP99999"), m_greek});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.lines.isEmpty());
        QVERIFY2(r.err.startsWith(QStringLiteral("quillfern-list: unknown names encoding \"CP99999\"")),
                 qPrintable(r.err));
    }

    // Needs the account's outcomes: the note and namesEncoding come from the
    // library's report of how the names were read.
    void jsonlAccountSaysHowNamesWereRead()
    {
        const ListerResult r = runInC({QStringLiteral("--format=jsonl"), m_russian});
        QCOMPARE(r.exitCode, 0);
        QJsonObject account;
        // If more than one account record appears, the last one wins. With no account record, the
        // checks below fail on an empty object.
        for (const QString &line : r.lines) {
            const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
            if (record.value(QStringLiteral("type")).toString() == QLatin1String("account"))
                account = record.value(QStringLiteral("account")).toObject();
        }
        // The Russian archive's account must report CP866 as detected, not given, and must be
        // complete.
        QVERIFY2(account.value(QStringLiteral("namesEncoding")).toString().contains(QLatin1String("CP866")),
                 qPrintable(r.lines.join(QLatin1Char('\n'))));
        QVERIFY(account.value(QStringLiteral("notes")).toArray().contains(
            QStringLiteral("names read as Cyrillic (CP866), detected")));
        QVERIFY(account.value(QStringLiteral("complete")).toBool());
    }
};

QTEST_GUILESS_MAIN(TestListerNamesEncoding)
#include "tst_listernamesencoding.moc"
