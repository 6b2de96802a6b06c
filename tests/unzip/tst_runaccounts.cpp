// A run's accounts beyond each archive's own: the window's handlers still
// answer, an unusable scratch folder is said for every archive, a new run
// starts afresh, and an inner archive's outcome rolls up under its chain.

#include "AccountTesting.h"

class TestRunAccounts : public QObject, private AccountRun {
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void theOwnersHandlersStillAnswer();
    void unusableScratchFolderIsSaid();
    void aNewRunStartsAfresh();
    void innerArchivesRollUpAndAreKept_data();
    void innerArchivesRollUpAndAreKept();
};

void TestRunAccounts::theOwnersHandlersStillAnswer()
{
    // The encrypted entry asks for its password once; the window's handler
    // refuses it, and every message still reaches the window's handler too.
    m_host->archives << kSamples + "password.zip";
    m_run->PushButton2_Click();
    QCOMPARE(m_events.passwords, 1);
    QVERIFY(m_events.progress >= 1);
    QCOMPARE(m_unzip->events(), &m_events);
    QCOMPARE(m_host->accounts.first().lossCount(ArchiveAccount::Loss::Encrypted), 1);
}

void TestRunAccounts::unusableScratchFolderIsSaid()
{
    QVERIFY(writeFile(m_temp->filePath("tempUnzip"), "a file where the folder should be"));
    const QString zip = m_zips->filePath("a.zip");
    QVERIFY(writeZip(zip, {{"a.txt", "a"}}));
    m_host->archives << zip << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->accountedRows, QList<int>({0, 1}));
    for (const ArchiveAccount &account : m_host->accounts) {
        QVERIFY(!account.complete());
        QCOMPARE(account.summary(), QString("not listed: the scratch folder could not be used"));
    }
    QCOMPARE(m_run->skippedArchives(), 2);
}

void TestRunAccounts::aNewRunStartsAfresh()
{
    const QString zip = m_zips->filePath("a.zip");
    QVERIFY(writeZip(zip, {{"a.txt", "a"}}));
    m_host->archives << kSamples + "password.zip" << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_run->accounts().size(), 2);
    m_host->archives = QStringList{zip};
    m_run->PushButton2_Click();
    QCOMPARE(m_host->cleared, 2);
    QCOMPARE(m_run->accounts().size(), 1);
    QVERIFY(m_run->accounts().first().complete());
    QCOMPARE(m_host->accountedRows, QList<int>{0});
}

void TestRunAccounts::innerArchivesRollUpAndAreKept_data()
{
    using Kind = UnzipOutcome::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("line");
    QTest::newRow("bad entry inside") << int(Kind::BadData) << qint64(0) << false
                                      << "a.war!/lib/b.jar: 1 entry failed its CRC or length check";
    QTest::newRow("only a file after all") << int(Kind::NotZip) << qint64(0) << true << "";
    QTest::newRow("deeper than asked") << int(Kind::NotListedInside) << qint64(UnzipOutcome::NestDepth) << true
                                       << "1 archive within an archive below the depth asked not listed inside, "
                                          "the first a.war!/lib/b.jar";
    QTest::newRow("budget spent") << int(Kind::NotListedInside) << qint64(UnzipOutcome::NestBudget) << false
                                  << "1 archive within an archive not listed inside (the byte budget for "
                                     "archives within archives was spent), the first a.war!/lib/b.jar";
}

// An inner archive's outcome is said under its chain in the outer
// archive's account, never as the outer's own, and survives being kept.
void TestRunAccounts::innerArchivesRollUpAndAreKept()
{
    QFETCH(int, kind);
    QFETCH(qint64, number);
    QFETCH(bool, complete);
    QFETCH(QString, line);
    const QByteArray chain = "a.war!/lib/b.jar";
    ArchiveAccount said(QStringLiteral("/z/outer.zip"));
    UnzipOutcome o;
    o.kind = UnzipOutcome::Kind(kind);
    o.index = kind < 100 ? 0 : -1;
    o.number = number;
    o.insideText = chain;
    said.addOutcome(o);
    QCOMPARE(said.complete(), complete);
    QCOMPARE(said.notZip(), false);
    if (!line.isEmpty())
        QVERIFY2(said.summary().contains(line), qPrintable(said.summary()));
    else
        QCOMPARE(said.summary(), QString());
    ArchiveAccount kept;
    QVERIFY(ArchiveAccount::fromBytes(said.toBytes(), kept));
    QCOMPARE(kept.summary(), said.summary());
    QCOMPARE(kept.complete(), complete);
}

QTEST_GUILESS_MAIN(TestRunAccounts)
#include "tst_runaccounts.moc"
