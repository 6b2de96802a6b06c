// What the listing run says each archive gave and left out, from what the
// real unzip32 library reported through the archive object's events.

#include "TestFiles.h"
#include "FakeUi.h"
#include "ListingRun.h"
#include "ResultsUnzipEvents.h"
#include "ScratchFolder.h"
#include "ListingRunFixture.h"
#include "ZipBuilder.h"
#include "cUnzip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Host that ignores results and keeps only the per-archive accounts with the row each belongs to;
// accountsCleared empties both lists and counts its calls.
class AccountHost : public ListingHost {
public:
    QStringList archives;
    QList<int> accountedRows;
    QList<ArchiveAccount> accounts;
    int cleared = 0;

    int archiveCount() override { return int(archives.size()); }
    QString archiveAt(int index) override { return archives.at(index); }
    void clearResults() override {}
    void appendResult(const QString &) override {}
    void setPointer(int) override {}
    void setProgress(int) override {}
    QWidget *dialogParent() override { return nullptr; }
    void accountsCleared() override
    {
        ++cleared;
        accountedRows.clear();
        accounts.clear();
    }
    void archiveAccounted(int row, const ArchiveAccount &account) override
    {
        accountedRows << row;
        accounts << account;
    }
};

// The window's handlers, counting what reaches them.
class CountingEvents : public ResultsUnzipEvents {
public:
    // Each handler counts the call, then forwards to the window's own handler, so the run behaves
    // as it would without the counting.
    int progress = 0, passwords = 0;
    void Progress(int32_t lCount, const QString &sMsg) override
    {
        ++progress;
        ResultsUnzipEvents::Progress(lCount, sMsg);
    }
    void PasswordRequest(QString &sPassword, bool &bCancel) override
    {
        ++passwords;
        ResultsUnzipEvents::PasswordRequest(sPassword, bCancel);
    }
};

// QF_SOURCE_DIR is joined to the literal at compile time, so the samples are read from the source
// tree.
const QString kSamples = QStringLiteral(QF_SOURCE_DIR "/data/Samples/");

} // namespace

// The fixture is inherited privately with these two types; init and cleanup build and drop a fresh
// one around every test.
class TestArchiveAccount : public QObject, private ListingRunFixture<AccountHost, CountingEvents> {
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void eachArchiveIsAccounted_data();
    void eachArchiveIsAccounted();
    void theOwnersHandlersStillAnswer();
    void unusableScratchFolderIsSaid();
    void aNewRunStartsAfresh();

};

void TestArchiveAccount::eachArchiveIsAccounted_data()
{
    // "built:" a ZipBuilder archive, "tilde:" one with files whose names
    // begin with "~", "bom:" one whose names begin with U+FEFF, "junk:" a non-zip
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("summary");  // a part of it; empty: the whole is empty

    // Two files, a.txt and d/b.txt, are both listed with nothing left out, so the summary is
    // empty.
    QTest::newRow("plain") << "built:plain.zip" << true << 2 << "";
    QTest::newRow("encrypted beside plain") << kSamples + "password.zip" << false << 1
                                            << "1 encrypted entry skipped (no password is asked)";
    // Of the three entries only a.txt is listed; the two "~" names are noted, and the archive
    // still counts as complete.
    QTest::newRow("files beginning with ~ noted") << "tilde:tilde.zip" << true << 1
                                                  << "2 files whose names begin with \"~\" not listed";
    // All three names carry the mark, one also on an inner folder, and all three are listed with
    // nothing noted.
    QTest::newRow("names beginning with U+FEFF") << "bom:bom.zip" << true << 3 << "";
    // 300 bytes of "x" yield no files and an incomplete account.
    QTest::newRow("not a zip") << "junk:text.zip" << false << 0 << "not a zip archive";
    const QString deflate64 = testfiles::corpusPath("public/commons-compress--lorem-ipsum-deflate64.zip");
    // The corpus archive is optional; without it this row is left out with a warning rather than
    // failing.
    if (!deflate64.isEmpty())
        QTest::newRow("method we cannot decode") << deflate64 << false << 0 << "Deflate64";
    else
        qWarning("row \"method we cannot decode\" left out: no shared corpus beside the repository");
}

void TestArchiveAccount::eachArchiveIsAccounted()
{
    QFETCH(QString, archive);
    QFETCH(bool, complete);
    QFETCH(int, files);
    QFETCH(QString, summary);
    // The prefix is cut off ("built:" and "tilde:" are 6 characters, "bom:" 4, "junk:" 5) and the
    // rest is the file name inside the zip folder.
    if (archive.startsWith("built:")) {
        archive = m_zips->filePath(archive.mid(6));
        QVERIFY(writeZip(archive, {{"a.txt", "a"}, {"d/b.txt", "b"}}));
    } else if (archive.startsWith("tilde:")) {
        archive = m_zips->filePath(archive.mid(6));
        QVERIFY(writeZip(archive, {{"a.txt", "a"}, {"~$report.docx", "r"}, {"d/~b.txt", "b"}}));
    } else if (archive.startsWith("bom:")) {
        archive = m_zips->filePath(archive.mid(4));
        QVERIFY(writeZip(archive, {{"\xEF\xBB\xBF" "a.txt", "a"},
                                   {"\xEF\xBB\xBF" "docs/b.txt", "b"},
                                   {"\xEF\xBB\xBF" "docs/\xEF\xBB\xBF" "in/c.txt", "c"}}));
    } else if (archive.startsWith("junk:")) {
        archive = m_zips->filePath(archive.mid(5));
        QVERIFY(writeFile(archive, QByteArray(300, 'x')));
    }
    m_host->archives << archive;
    m_run->PushButton2_Click();

    // One archive gives exactly one account, for row 0.
    QCOMPARE(m_host->accountedRows, QList<int>{0});
    const ArchiveAccount &account = m_host->accounts.first();
    QCOMPARE(account.archive(), archive);
    QCOMPARE(account.filesListed(), files);
    // The full report is printed if completeness is wrong.
    QVERIFY2(account.complete() == complete, qPrintable(account.report()));
    if (summary.isEmpty())
        QCOMPARE(account.summary(), QString());
    else
        QVERIFY2(account.summary().contains(summary), qPrintable(account.summary()));
    // The run keeps its own list of accounts, which must match what the host received.
    QCOMPARE(m_run->accounts().size(), 1);
    QCOMPARE(m_run->accounts().first().report(), account.report());
    // Whatever the archive gave, the run ends with the single message "Done.".
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
}

void TestArchiveAccount::theOwnersHandlersStillAnswer()
{
    // The encrypted entry asks for its password once; the window's handler
    // refuses it, and every message still reaches the window's handler too.
    m_host->archives << kSamples + "password.zip";
    m_run->PushButton2_Click();
    QCOMPARE(m_events.passwords, 1);
    QVERIFY(m_events.progress >= 1);
    // After the run the archive object still points at the fixture's handlers.
    QCOMPARE(m_unzip->events(), &m_events);
    QCOMPARE(m_host->accounts.first().lossCount(ArchiveAccount::Loss::Encrypted), 1);
}

void TestArchiveAccount::unusableScratchFolderIsSaid()
{
    // A regular file named tempUnzip in TEMP takes the place of the scratch folder.
    QVERIFY(writeFile(m_temp->filePath("tempUnzip"), "a file where the folder should be"));
    const QString zip = m_zips->filePath("a.zip");
    QVERIFY(writeZip(zip, {{"a.txt", "a"}}));
    // The same archive twice shows that every archive gets its own account, not just the first.
    m_host->archives << zip << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_host->accountedRows, QList<int>({0, 1}));
    for (const ArchiveAccount &account : m_host->accounts) {
        QVERIFY(!account.complete());
        QCOMPARE(account.summary(), QString("not listed: the scratch folder could not be used"));
    }
    QCOMPARE(m_run->skippedArchives(), 2);
}

void TestArchiveAccount::aNewRunStartsAfresh()
{
    const QString zip = m_zips->filePath("a.zip");
    QVERIFY(writeZip(zip, {{"a.txt", "a"}}));
    m_host->archives << kSamples + "password.zip" << zip;
    m_run->PushButton2_Click();
    QCOMPARE(m_run->accounts().size(), 2);
    m_host->archives = QStringList{zip};
    m_run->PushButton2_Click();
    // Each run clears the accounts once, and the second run's single archive is again row 0, with
    // nothing kept from the first.
    QCOMPARE(m_host->cleared, 2);
    QCOMPARE(m_run->accounts().size(), 1);
    QVERIFY(m_run->accounts().first().complete());
    QCOMPARE(m_host->accountedRows, QList<int>{0});
}

QTEST_GUILESS_MAIN(TestArchiveAccount)
#include "tst_archiveaccount.moc"
