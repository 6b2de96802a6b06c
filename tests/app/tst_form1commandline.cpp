// Opening the program with archive paths on its command line, as a file
// manager does: the paths become archive-list rows of the real window.

#include "AppPaths.h"
#include "CommandLineArchives.h"
#include "FakeUi.h"
#include "Form1.h"
#include "ResultsModel.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Each case builds a real Form1, runs Form_Load, passes its arguments through
// archivesFromCommandLine into appendArchives, and compares the archive rows shown with the
// expected paths.
class TestForm1CommandLine : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;
    QTemporaryDir m_workDir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        setProgramFolderForTesting(m_programDir.path());
        // Must succeed before argumentsBecomeRows_data runs, because that function reads the
        // current folder to build the expected absolute paths of relative arguments.
        QVERIFY(QDir::setCurrent(m_workDir.path()));
        // A folder as "Open with" passes it: files of every extension.
        QVERIFY(QDir().mkpath(QStringLiteral("zips/sub")));
        testfiles::touch(QStringLiteral("zips/a.zip"));
        // A folder scan leaves this tilde-named file out, as the "zips" row expects only a.zip and
        // sub/b.txt, yet when named directly as an argument it is kept.
        testfiles::touch(QStringLiteral("zips/~skip.zip"));
        testfiles::touch(QStringLiteral("zips/sub/b.txt"));
    }
    void cleanupTestCase() { setProgramFolderForTesting(QString()); }

    void argumentsBecomeRows_data()
    {
        const QString cwd = QDir::current().absolutePath();
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("absolute paths keep their order")
            << QStringList{"/data/b.zip", "/data/a.zip"} << QStringList{"/data/b.zip", "/data/a.zip"};
        // "sub/../c.zip" comes out as cwd + "/c.zip", so relative paths are made absolute and
        // cleaned.
        QTest::newRow("relative paths from the current folder")
            << QStringList{"a.zip", "sub/../c.zip", "./d e.zip"}
            << QStringList{cwd + "/a.zip", cwd + "/c.zip", cwd + "/d e.zip"};
        QTest::newRow("duplicates, missing files and other extensions stay")
            << QStringList{"/x/a.zip", "/x/a.zip", "/no/such.txt"}
            << QStringList{"/x/a.zip", "/x/a.zip", "/no/such.txt"};
        QTest::newRow("a folder is scanned as a dropped one")
            << QStringList{"zips"} << QStringList{cwd + "/zips/a.zip", cwd + "/zips/sub/b.txt"};
        QTest::newRow("files and folders in the order given")
            << QStringList{"/x/a.zip", "zips/sub/", "zips/~skip.zip"}
            << QStringList{"/x/a.zip", cwd + "/zips/sub/b.txt", cwd + "/zips/~skip.zip"};
        // Three arguments, two of them empty, give one row.
        QTest::newRow("empty arguments are left out")
            << QStringList{"", "/x/a.zip", ""} << QStringList{"/x/a.zip"};
    }
    void argumentsBecomeRows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, rows);
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.appendArchives(archivesFromCommandLine(arguments));
        form.show();
        // The rows are read only once the window is exposed, so they are checked after it is
        // actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QStringList shown;
        for (int i = 0; i < form.archives()->rowCount(); ++i)
            shown << form.archives()->rowText(i);
        QCOMPARE(shown, rows);
        // Adding archives from the command line must not start a listing, so the results list
        // stays empty.
        QCOMPARE(form.results()->rowCount(), 0);
        // FakeUi records every message box, so an empty list means no warning was raised for
        // missing files or odd extensions.
        QVERIFY(fake.messages.isEmpty());
    }
};

QTEST_MAIN(TestForm1CommandLine)
#include "tst_form1commandline.moc"
