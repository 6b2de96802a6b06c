// The main operation through the real window: archives in the upper list,
// a click on "Start Listing Contents", rows in the results list, and the
// window back at rest afterwards.

#include "AppPaths.h"
#include "ArchiveMarks.h"
#include "FakeUi.h"
#include "Form1.h"
#include "ResultsModel.h"
#include "ScratchLock.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

class TestForm1Listing : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp{QStringLiteral("/dev/shm/qf-form1-XXXXXX")};
    QTemporaryDir m_zips;

    QString makeZip(const QString &name, const QStringList &files)
    {
        QTemporaryDir src;
        for (const QString &f : files) {
            QDir().mkpath(QFileInfo(src.filePath(f)).absolutePath());
            QFile out(src.filePath(f));
            if (!out.open(QIODevice::WriteOnly))
                return {};
            out.write("content of " + f.toUtf8());
        }
        const QString zip = m_zips.filePath(name);
        QProcess p;
        p.setWorkingDirectory(src.path());
        p.start(QStringLiteral("zip"), QStringList{"-q", "-r", "-X", zip, "."});
        p.waitForFinished();
        return p.exitCode() == 0 ? zip : QString();
    }

    // A marked row's model data is still only its path: no icon, tooltip or colour.
    static void checkRowIsOnlyItsPath(Form1 &form, int row, const QString &path)
    {
        const QModelIndex index = form.archives()->index(row, 0);
        QCOMPARE(index.data().toString(), path);
        QVERIFY(!index.data(Qt::DecorationRole).isValid());
        QVERIFY(!index.data(Qt::ToolTipRole).isValid());
        QVERIFY(!index.data(Qt::BackgroundRole).isValid());
    }

    // The colour a row of the archive list is drawn on, in `shot` of its viewport.
    static QColor groundOf(Form1 &form, const QImage &shot, int row)
    {
        const QRect r = form.ListView1->visualRect(form.archives()->index(row, 0));
        return shot.pixelColor(r.left() + 1, r.center().y());
    }

    // The tooltip the archive list shows over a row.
    static QString toolTipOver(Form1 &form, int row)
    {
        QToolTip::hideText();
        const QPoint at = form.ListView1->visualRect(form.archives()->index(row, 0)).center();
        QHelpEvent help(QEvent::ToolTip, at, form.ListView1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form.ListView1->viewport(), &help);
        return QToolTip::text();
    }

    // "Show What Was Left Out..." from the archive list's menu opens a
    // read-only, selectable window of `accounts`.
    static void checkLeftOutWindow(Form1 &form, const QString &accounts)
    {
        ArchiveMarks *marks = form.archiveMarks();
        QCOMPARE(form.ListView1->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(marks->menu()->actions().contains(marks->showLeftOutAction()));
        QCOMPARE(marks->showLeftOutAction()->text(), QStringLiteral("Show What Was Left Out..."));
        QVERIFY(marks->showLeftOutAction()->isEnabled());
        marks->showLeftOutAction()->trigger();
        auto *window = form.findChild<LeftOutWindow *>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->accounts(), accounts);
        QVERIFY(window->textView()->isReadOnly());
        QVERIFY(window->textView()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    }

    // A new run starts with no marks of the last one.
    static void checkNewRunDropsOldMarks(Form1 &form, const QString &good, const QString &bad)
    {
        ArchiveMarks *marks = form.archiveMarks();
        const QString goodReport = good + ": 1 file listed";
        form.archives()->appendRow(good);
        form.archives()->appendRow(bad);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QVERIFY(marks->isMarked(1));
        form.archives()->removeRowAt(1);
        form.archives()->appendRow(good);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QVERIFY(!marks->isMarked(0) && !marks->isMarked(1));
        QCOMPARE(marks->leftOutText(), goodReport + "\n\n" + goodReport);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
            QSKIP("Info-ZIP zip is needed to build the test archives");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_temp.isValid());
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
        form.archives()->appendRow(a);
        form.archives()->appendRow(m_zips.filePath(QStringLiteral("missing.zip")));
        form.archives()->appendRow(b);
        form.results()->appendRow(QStringLiteral("stale row"));

        // While "Done." is up the bar still shows 100 and the hourglass stays.
        int barAtDone = -1, pointerAtDone = -1;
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
        QCOMPARE(rows, (QStringList{a + "/readme.txt", a + "/docs/x.txt", a + "/docs/deep/y.txt",
                                    b + "/only.txt"}));
        for (int i = 0; i < form.results()->rowCount(); ++i)
            QVERIFY(!form.results()->isTicked(i));
        QVERIFY(!QFileInfo::exists(m_temp.filePath(QStringLiteral("tempUnzip"))));
    }

    void incompleteArchivesAreMarkedAndAccounted()
    {
        const QString good = makeZip(QStringLiteral("good.zip"), {"g.txt"});
        QVERIFY(!good.isEmpty());
        const QString bad = m_zips.filePath(QStringLiteral("bad.zip"));
        QVERIFY(QFile::copy(QStringLiteral(QF_SOURCE_DIR "/data/Samples/password.zip"), bad));

        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const QString &path : {good, bad, good})
            form.archives()->appendRow(path);
        ArchiveMarks *marks = form.archiveMarks();
        QVERIFY(!marks->showLeftOutAction()->isEnabled());
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);

        // The "Done." box and the results list are as without the marks.
        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(form.results()->rowTexts(), (QStringList{good + "/g.txt", bad + "/open.txt", good + "/g.txt"}));
        const QString badReport = bad + ": 1 file listed; 1 encrypted entry skipped (no password is asked)";
        QCOMPARE(marks->markText(1), badReport);
        QVERIFY(!marks->isMarked(0) && !marks->isMarked(2));
        checkRowIsOnlyItsPath(form, 1, bad);

        // The view draws the mark: the marked row's ground differs from a plain row's.
        const QImage shot = form.ListView1->viewport()->grab().toImage();
        QVERIFY(groundOf(form, shot, 1) != groundOf(form, shot, 0));
        QCOMPARE(groundOf(form, shot, 0), groundOf(form, shot, 2));

        // The tooltip over the marked row is its account; elsewhere the list's own.
        QCOMPARE(toolTipOver(form, 1), badReport);
        QCOMPARE(toolTipOver(form, 0), form.ListView1->toolTip());
        QToolTip::hideText();

        // The context menu offers the run's accounts, the incomplete first.
        const QString goodReport = good + ": 1 file listed";
        checkLeftOutWindow(form, badReport + "\n\n" + goodReport + "\n\n" + goodReport);
        if (QTest::currentTestFailed())
            return;

        // Removing a row above keeps the mark on its archive.
        form.ListView1->setFocus();
        form.ListView1->setCurrentIndex(form.archives()->index(0, 0));
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        QCOMPARE(form.archives()->rowText(0), bad);
        QCOMPARE(marks->markText(0), badReport);
        QVERIFY(!marks->isMarked(1));

        // "Clear List" takes the marks and their window away.
        QTest::mouseClick(form.PushButton5, Qt::LeftButton);
        QVERIFY(!marks->isMarked(0));
        QVERIFY(!marks->showLeftOutAction()->isEnabled());
        QTRY_VERIFY(!form.findChild<LeftOutWindow *>());

        checkNewRunDropsOldMarks(form, good, bad);
    }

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

    void waitsForAnotherListingWithoutFreezing()
    {
        const QString a = makeZip(QStringLiteral("w.zip"), {"w.txt"});
        QVERIFY(!a.isEmpty());
        // Another window (or quillfern-list) is listing into the folder.
        ScratchLock other(m_temp.filePath(QStringLiteral("tempUnzip")));
        QVERIFY(other.acquire({}));
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        form.archives()->appendRow(a);
        form.results()->appendRow(QStringLiteral("earlier row"));
        bool delivered = false;
        QTimer::singleShot(200, &form, [&] {
            // The window takes clicks while it waits: nothing modal, the
            // hourglass, the old rows, and a second click starts nothing.
            delivered = true;
            QVERIFY(fake.messages.isEmpty());
            QCOMPARE(form.mousePointer(), 11);
            form.PushButton2->click();
            QCOMPARE(form.results()->rowTexts(), QStringList{QStringLiteral("earlier row")});
            other.release();
        });
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QVERIFY(delivered);
        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(form.results()->rowTexts(), QStringList{a + "/w.txt"});
    }
};

QTEST_MAIN(TestForm1Listing)
#include "tst_form1listing.moc"
