// The main window as a user meets it: layout and texts after start-up, the
// start-up order, the pointer rule, the hand cursor, the error report of a
// failing button, and closing.

#include "AppPaths.h"
#include "FakeUi.h"
#include "Form1.h"
#include "PointerRule.h"
#include "ResultsModel.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <optional>

class TestForm1 : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;

    // sendEvent delivers the move at once and straight to the widget, so the pointer rule has
    // reacted by the time this returns.
    static void mouseMoveOver(QWidget *widget)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    // Each control where it was placed; the buttons with their captions in
    // bold 11.25 pt Arial.
    static void checkControlsAsDesigned(Form1 &form)
    {
        struct Expect { QWidget *w; QRect rect; QString text; };
        const QList<Expect> expected = {
            {form.ListView1, {8, 8, 520, 125}, {}},
            {form.ListView2, {8, 242, 520, 195}, {}},
            {form.PushButton6, {8, 444, 256, 27}, "Save Results As Text File"},
            {form.ProgressBar1, {8, 512, 520, 27}, {}},
            {form.PushButton3, {272, 444, 256, 27}, "Copy Results To Clipboard"},
            {form.PushButton1, {8, 140, 256, 27}, "Add Zip File(s)"},
            {form.PushButton4, {272, 140, 256, 27}, "Add All Zip Files In Folder"},
            {form.PushButton2, {8, 208, 520, 27}, "Start Listing Contents"},
            {form.PushButton5, {8, 174, 256, 27}, "Clear List"},
            {form.PushButton7, {8, 478, 256, 27}, "Clear List"},
            {form.PushButton8, {272, 174, 256, 27}, "Load Sample/Example Zips"},
            {form.PushButton9, {272, 478, 256, 27}, "Help"},
        };
        // Only push buttons are checked for caption and font. Views and the progress bar are
        // checked for geometry alone.
        for (const Expect &e : expected) {
            QCOMPARE(e.w->geometry(), e.rect);
            if (auto *b = qobject_cast<QPushButton *>(e.w)) {
                QCOMPARE(b->text(), e.text);
                QCOMPARE(b->font().family(), QStringLiteral("Arial"));
                QCOMPARE(b->font().pointSizeF(), 11.25);
                QVERIFY(b->font().bold());
            }
        }
    }

    // The children of `window` met along the focus chain from `start`.
    static QList<QWidget *> ownFocusChain(QWidget *window, QWidget *start)
    {
        QList<QWidget *> chain;
        QWidget *w = start;
        do {
            if (w->parentWidget() == window)
                chain << w;
            w = w->nextInFocusChain();
        } while (w != start);
        return chain;
    }

private slots:
    void initTestCase()
    {
        // Test mode sends QStandardPaths to test-only locations, so the user's own settings stay
        // untouched.
        QStandardPaths::setTestModeEnabled(true);
        // A program folder without splash, cursor or skin.
        setProgramFolderForTesting(m_programDir.path());
    }
    void cleanupTestCase() { setProgramFolderForTesting(QString()); }

    void layoutAndTextsAfterStartUp()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.windowTitle(), QStringLiteral("Quillfern"));
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.size(), QSize(536, 547));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));

        checkControlsAsDesigned(form);
        // A QCOMPARE failing inside the helper returns only from the helper, so the test has to
        // stop here itself.
        if (QTest::currentTestFailed())
            return;
        // Tab order as designed: the window's own controls along the focus chain.
        const QList<QWidget *> designed = {form.ListView1, form.ListView2, form.PushButton6,
            form.ProgressBar1, form.PushButton3, form.PushButton1, form.PushButton4,
            form.PushButton2, form.PushButton5, form.PushButton7, form.PushButton8,
            form.PushButton9};
        QCOMPARE(ownFocusChain(&form, form.ListView1), designed);

        QCOMPARE(form.ListView1->toolTip(),
                 QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                                "Move bar to right and out of window to reveal full names."));
        QCOMPARE(form.ListView2->toolTip(),
                 QStringLiteral("Move bar to right and out of window to reveal full names."));
        for (QTreeView *view : {form.ListView1, form.ListView2}) {
            QCOMPARE(view->model()->columnCount(), 1);
            QCOMPARE(view->model()->rowCount(), 0);
            // 7000 twips is 7000/1440 inch, which at 96 dpi is 466.67 pixels, kept as 466.
            QCOMPARE(view->columnWidth(0), 466);  // 7000 twips
            QCOMPARE(view->font().pointSizeF(), 9.0);
            QVERIFY(view->font().bold());
        }
        QCOMPARE(form.ListView1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Zip File(s)"));
        QCOMPARE(form.ListView2->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("File(s)"));
        QCOMPARE(form.ProgressBar1->minimum(), 0);
        QCOMPARE(form.ProgressBar1->maximum(), 100);
        QCOMPARE(form.ProgressBar1->value(), 0);
        QVERIFY(form.archiveObject() != nullptr);
        QVERIFY(fake.messages.isEmpty());
    }

    void pointerRule()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Over a button the pointer becomes 99. Over a list's viewport or the bare window it goes
        // back to 0.
        QCOMPARE(form.mousePointer(), 0);
        mouseMoveOver(form.PushButton2);
        QCOMPARE(form.mousePointer(), 99);
        // No cursor file was loaded, so the custom pointer looks like the arrow.
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        mouseMoveOver(form.ListView2->viewport());
        QCOMPARE(form.mousePointer(), 0);
        mouseMoveOver(form.PushButton9);
        QCOMPARE(form.mousePointer(), 99);
        mouseMoveOver(&form);
        QCOMPARE(form.mousePointer(), 0);

        // While a long operation shows the hourglass, nothing replaces it.
        form.setMousePointer(11);
        for (QWidget *w : {static_cast<QWidget *>(form.PushButton1), form.ListView1->viewport(),
                           form.ListView2->viewport(), static_cast<QWidget *>(&form)})
            mouseMoveOver(w);
        QCOMPARE(form.mousePointer(), 11);
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
        // The progress bar has no rule of its own.
        form.setMousePointer(0);
        mouseMoveOver(form.ProgressBar1);
        QCOMPARE(form.mousePointer(), 0);
    }

    void failingButtonStatementIsReportedAndTheHandlerGoesOn()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        // The fake makes the next dialog call fail with this text. The click must produce exactly
        // one "Application Error" message naming the handler and its line.
        fake.failNext = QStringLiteral("Dialog failed");
        QTest::mouseClick(form.PushButton1, Qt::LeftButton);
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].title, QStringLiteral("Application Error"));
        QCOMPARE(fake.messages[0].text,
                 QStringLiteral("Dialog failed\r\nin Marrowby11/7/2013.Form1.PushButton1_Click at line 100"
                                "\r\rPlease email screenshot of this message to support@vantorel.example"));
        QCOMPARE(form.archives()->rowCount(), 0);  // an unread answer counts as Cancel

        // The next click works normally.
        fake.openAnswers << QStringList{"/z.zip"};
        QTest::mouseClick(form.PushButton1, Qt::LeftButton);
        QCOMPARE(form.archives()->rowTexts(), QStringList{"/z.zip"});
    }

    void handCursorBesideTheProgram()
    {
        FakeUi fake;
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(QF_SOURCE_DIR "/data/HAND-M.CUR"),
                            dir.filePath(QStringLiteral("HAND-M.CUR"))));
        setProgramFolderForTesting(dir.path());
        {
            // Each form sits in its own block, so it is destroyed before the cursor file is
            // overwritten.
            Form1 form;
            form.Form_Load();
            QVERIFY(form.pointerRule()->hasMouseIcon());
        }
        // A file with that name that is no cursor is ignored.
        QFile bad(dir.filePath(QStringLiteral("HAND-M.CUR")));
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("not a cursor");
        bad.close();
        {
            Form1 form;
            form.Form_Load();
            QVERIFY(!form.pointerRule()->hasMouseIcon());
            // A file that cannot be read as a cursor leaves no mouse icon and raises no message.
            QVERIFY(fake.messages.isEmpty());
        }
        setProgramFolderForTesting(m_programDir.path());
    }

    void startUpOrder()
    {
        // Skin, splash picture and cursor beside the program; the draw opens the home page.
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("x"));
        QDir(dir.path()).mkpath(QStringLiteral("Splash"));
        QFile skin(dir.filePath(QStringLiteral("x/o.cjs")));
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.write("QPushButton { color: navy; }");
        skin.close();
        QPixmap picture(60, 40);
        picture.fill(Qt::green);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("Splash/p.png"))));
        QVERIFY(QFile::copy(QStringLiteral(QF_SOURCE_DIR "/data/HAND-M.CUR"),
                            dir.filePath(QStringLiteral("HAND-M.CUR"))));
        setProgramFolderForTesting(dir.path());

        FakeUi fake;
        fake.randomAnswers << 0.06;  // n = 7
        Form1 form;
        struct Seen { bool skinned, cursor, homePage, titled, columns, archiveObject; };
        std::optional<Seen> duringSplash;
        // Fires in the splash's wait, the first time it lets events through.
        QTimer::singleShot(0, [&] {
            duringSplash = Seen{!form.styleSheet().isEmpty(), form.pointerRule()->hasMouseIcon(),
                                fake.openedUrls.size() == 1, !form.windowTitle().isEmpty(),
                                form.ListView1->columnWidth(0) == 466,
                                form.archiveObject() != nullptr};
        });
        form.Form_Load();
        QVERIFY(duringSplash.has_value());
        QVERIFY(duringSplash->skinned);
        QVERIFY(duringSplash->cursor);
        QVERIFY(duringSplash->homePage);
        QVERIFY(!duringSplash->titled);
        QVERIFY(!duringSplash->columns);
        QVERIFY(!duringSplash->archiveObject);
        QCOMPARE(form.windowTitle(), QStringLiteral("Quillfern"));
        QVERIFY(form.archiveObject() != nullptr);
        QCOMPARE(fake.openedUrls.value(0), QUrl(QStringLiteral("http://vantorel.example/")));
        // After skinning, the window background is expected to differ from plain white, unless the
        // application's button colour is itself white.
        QVERIFY(form.palette().color(QPalette::Window) != QColor(Qt::white)
                || QApplication::palette().color(QPalette::Button) == QColor(Qt::white));
        // The empty program folder is restored so later tests find no skin, splash or cursor.
        setProgramFolderForTesting(m_programDir.path());
    }

    void closingReleasesTheArchiveObject()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(form.archiveObject() != nullptr);
        QVERIFY(form.close());
        // A successful close releases the archive object, leaving the form without one.
        QVERIFY(form.archiveObject() == nullptr);
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
