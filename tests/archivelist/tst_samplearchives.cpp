// "Load Sample/Example Zips" on the real window: every file of the Samples
// folder, no subfolders, the question, and opening the folder on Yes.

#include "AppPaths.h"
#include "FakeUi.h"
#include "Form1.h"
#include "ResultsModel.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The exact question text that the sample button must show.
static const char kQuestion[] =
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?";

class TestSampleArchives : public QObject {
    Q_OBJECT

    static QStringList sortedRows(ResultsModel *m)
    {
        // Listing order is not part of what is checked, so rows are sorted first.
        QStringList rows = m->rowTexts();
        rows.sort();
        return rows;
    }

private slots:
    // Switches QStandardPaths to its test locations for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Clears the program folder override so the next test starts from its own setting.
    void cleanup() { setProgramFolderForTesting(QString()); }

    // Every file directly in Samples is appended, including ~b.zip, .hidden.zip and readme.txt,
    // but nothing from sub.
    void appendsEveryFileThenAsks()
    {
        QTemporaryDir dir;
        const QString samples = dir.filePath(QStringLiteral("Samples"));
        QDir().mkpath(samples + QStringLiteral("/sub"));
        for (const char *name : {"a.zip", "~b.zip", ".hidden.zip", "readme.txt", "sub/c.zip"}) {
            QFile f(samples + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Points the program folder at the temporary directory, so the button reads dir/Samples.
        setProgramFolderForTesting(dir.path());
        FakeUi fake;
        Form1 form;
        form.Form_Load();

        int rowsWhenAsked = -1;
        // Records the row count at the moment the question is shown, proving the rows are appended
        // before the question.
        fake.onMessage = [&](const ShownMessage &) { rowsWhenAsked = form.archives()->rowCount(); };
        // The first press answers No and the second answers Yes.
        fake.messageAnswers << MsgAnswer::No << MsgAnswer::Yes;
        QTest::mouseClick(form.PushButton8, Qt::LeftButton);

        const QStringList once = {samples + "/.hidden.zip", samples + "/a.zip",
                                  samples + "/readme.txt", samples + "/~b.zip"};
        QCOMPARE(sortedRows(form.archives()), once);
        QCOMPARE(rowsWhenAsked, 4);  // the question comes after the rows
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].text, QString::fromLatin1(kQuestion));
        QCOMPARE(fake.messages[0].style, 4);
        QVERIFY(fake.messages[0].title.isEmpty());
        QVERIFY(fake.openedUrls.isEmpty());  // No: nothing opened, rows stay

        // A second press appends everything again; Yes opens the folder.
        QTest::mouseClick(form.PushButton8, Qt::LeftButton);
        // 8 is the same 4 files appended a second time; earlier rows are kept.
        QCOMPARE(form.archives()->rowCount(), 8);
        QCOMPARE(fake.openedUrls.size(), 1);
        // cleanPath removes separators or dots the opened URL may carry, so the path compares
        // equal to samples.
        QCOMPARE(QDir::cleanPath(fake.openedUrls[0].toLocalFile()), samples);
    }

    // With no Samples folder, nothing is appended, but the same question is still asked.
    void missingFolderAppendsNothingAndStillAsks()
    {
        QTemporaryDir dir;
        setProgramFolderForTesting(dir.path());
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QTest::mouseClick(form.PushButton8, Qt::LeftButton);
        QCOMPARE(form.archives()->rowCount(), 0);
        QCOMPARE(fake.messageTexts(), QStringList{QString::fromLatin1(kQuestion)});
    }

    void shippedSamplesListBesideTheBuiltProgram()
    {
        // The build copies the samples beside the executables (build/bin).
        setProgramFolderForTesting(QCoreApplication::applicationDirPath());
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QTest::mouseClick(form.PushButton8, Qt::LeftButton);
        // Only checks that there are at least five rows and that every row is a .zip.
        QVERIFY(form.archives()->rowCount() >= 5);
        for (const QString &row : form.archives()->rowTexts())
            QVERIFY2(row.endsWith(QStringLiteral(".zip")), qPrintable(row));
    }
};

QTEST_MAIN(TestSampleArchives)
#include "tst_samplearchives.moc"
