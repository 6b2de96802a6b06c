// The main operation through the real window: archives in the upper list,
// a click on "Start Listing Contents", rows in the results list, and the
// window back at rest afterwards.

#include "AppPaths.h"
#include "FakeUi.h"
#include "Form1.h"
#include "ResultsModel.h"

#include <QDir>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// TestForm1Listing builds its own zip archives with Info-ZIP and drives a real Form1 through
// "Start Listing Contents", checking the rows, the one message and the state the window returns to
// afterwards.
class TestForm1Listing : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp{QStringLiteral("/dev/shm/qf-form1-XXXXXX")};
    QTemporaryDir m_zips;

    // Writes each file, holding "content of " plus its name, into a throwaway folder, then zips
    // that folder into m_zips; an empty path means a file could not be written or zip exited with
    // a nonzero code.
    QString makeZip(const QString &name, const QStringList &files)
    {
        QTemporaryDir src;
        for (const QString &f : files) {
            // Nested names such as "docs/deep/y.txt" need their parent folders made first.
            QDir().mkpath(QFileInfo(src.filePath(f)).absolutePath());
            QFile out(src.filePath(f));
            if (!out.open(QIODevice::WriteOnly))
                return {};
            out.write("content of " + f.toUtf8());
        }
        const QString zip = m_zips.filePath(name);
        QProcess p;
        p.setWorkingDirectory(src.path());
        // Running from inside the source folder with "." keeps entry names relative, so rows read
        // as the archive path plus "/docs/x.txt".
        p.start(QStringLiteral("zip"), QStringList{"-q", "-r", "-X", zip, "."});
        p.waitForFinished();
        return p.exitCode() == 0 ? zip : QString();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
            QSKIP("Info-ZIP zip is needed to build the test archives");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_temp.isValid());
        // The window unzips below TEMP, so pointing it at m_temp lets the check on tempUnzip at
        // the end of the listing test see that the folder is gone.
        qputenv("TEMP", m_temp.path().toLocal8Bit());
        // The built program's folder, where the unzip32 library lies.
        setProgramFolderForTesting(QCoreApplication::applicationDirPath());
    }

    void listsEveryArchiveAndComesBackToRest()
    {
        const QString a = makeZip(QStringLiteral("a.zip"),
                                  {"readme.txt", "docs/x.txt", "docs/~old.txt", "docs/deep/y.txt"});
        const QString b = makeZip(QStringLiteral("b.zip"), {"only.txt"});
        QVERIFY(!a.isEmpty() && !b.isEmpty());

        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        // The missing archive sits between two real ones; the expected rows and the single "Done."
        // show it is passed over without a message and without stopping the run.
        form.archives()->appendRow(a);
        form.archives()->appendRow(m_zips.filePath(QStringLiteral("missing.zip")));
        form.archives()->appendRow(b);
        // A run must replace this row, since it is absent from the expected rows.
        form.results()->appendRow(QStringLiteral("stale row"));

        // While "Done." is up the bar still shows 100 and the hourglass stays.
        int barAtDone = -1, pointerAtDone = -1;
        // The hook runs while the message is shown, so it captures the bar and pointer before the
        // window resets them to 0.
        fake.onMessage = [&](const ShownMessage &) {
            barAtDone = form.ProgressBar1->value();
            pointerAtDone = form.mousePointer();
        };
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);

        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(barAtDone, 100);
        QCOMPARE(pointerAtDone, 11);
        QCOMPARE(form.ProgressBar1->value(), 0);
        QCOMPARE(form.mousePointer(), 0);

        const QStringList rows = form.results()->rowTexts();
        // "docs/~old.txt" is left out, and each archive's rows follow its own order in the list.
        QCOMPARE(rows, (QStringList{a + "/readme.txt", a + "/docs/x.txt", a + "/docs/deep/y.txt",
                                    b + "/only.txt"}));
        for (int i = 0; i < form.results()->rowCount(); ++i)
            QVERIFY(!form.results()->isTicked(i));
        QVERIFY(!QFileInfo::exists(m_temp.filePath(QStringLiteral("tempUnzip"))));
    }

    // With no archives the click changes nothing: no message, the old row stays and the pointer
    // remains 0.
    void emptyArchiveListDoesNothingAtAll()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.results()->appendRow(QStringLiteral("kept"));
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(form.results()->rowTexts(), QStringList{QStringLiteral("kept")});
        QCOMPARE(form.mousePointer(), 0);
    }

    // The same archive is queued twice, so one run gives 2 entries × 2 = 4 rows; a second run
    // started by the mid-run click would add more rows or a second "Done.".
    void secondClickDuringARunStartsNothing()
    {
        const QString a = makeZip(QStringLiteral("c.zip"), {"one.txt", "two/three.txt"});
        QVERIFY(!a.isEmpty());
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        form.archives()->appendRow(a);
        form.archives()->appendRow(a);
        // The walk lets events through: a click queued now lands mid-run.
        int clicksDelivered = 0;
        // Queued before the click, this fires only once the run lets events through.
        QTimer::singleShot(0, &form, [&] {
            ++clicksDelivered;
            form.PushButton2->click();
        });
        fake.clockStepMs = 50;  // every pump call sees time pass
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QCOMPARE(clicksDelivered, 1);
        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(form.results()->rowCount(), 4);  // both copies, listed once each
    }
};

QTEST_MAIN(TestForm1Listing)
#include "test_form1_listing.moc"
