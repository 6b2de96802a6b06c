// The main window as a user meets it: layout and texts after start-up, the
// archive list (dialog, Delete, double-click, Clear List), the pointer rule
// and the error report of a failing button.

#include "AppPaths.h"
#include "FakeUi.h"
#include "Form1.h"
#include "PointerRule.h"
#include "ResultsModel.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <optional>

class TestForm1 : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;

    static QStringList rows(ResultsModel *model)
    {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->rowText(i);
        return out;
    }

    static void mouseMoveOver(QWidget *widget)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    static void selectRow(QTreeView *view, int row)
    {
        view->setCurrentIndex(view->model()->index(row, 0));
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
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));

        checkControlsAsDesigned(form);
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

    void addingThroughTheFileDialog()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();

        fake.openAnswers << QStringList{};  // Cancel
        QTest::mouseClick(form.PushButton1, Qt::LeftButton);
        QCOMPARE(form.archives()->rowCount(), 0);
        QCOMPARE(fake.openDialogs.size(), 1);
        QCOMPARE(fake.openDialogs[0].title,
                 QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        QVERIFY(fake.openDialogs[0].filter.startsWith(QStringLiteral("Zip Files (*.zip)|*.zip|")));

        fake.openAnswers << QStringList{"/data/b.zip", "/data/a.zip"}
                         << QStringList{"/data/a.zip"}
                         << QStringList{"/missing/notes.txt"};
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(form.PushButton1, Qt::LeftButton);
        // Dialog order, duplicates kept, no existence or extension check.
        QCOMPARE(rows(form.archives()), (QStringList{"/data/b.zip", "/data/a.zip",
                                                     "/data/a.zip", "/missing/notes.txt"}));
        QVERIFY(fake.messages.isEmpty());
    }

    // Which of the add dialog's choices show a file: zip files first (the
    // choice the dialog opens with), every format read, then anything.
    void addDialogChoicesShowTheirFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("zipFiles");
        QTest::addColumn<bool>("allArchives");
        QTest::newRow("zip") << "a.zip" << true << true;
        QTest::newRow("jar") << "a.jar" << false << true;
        QTest::newRow("7z") << "a.7z" << false << true;
        QTest::newRow("first part of a split 7z") << "a.7z.001" << false << true;
        QTest::newRow("rar part") << "a.part1.rar" << false << true;
        QTest::newRow("tar.gz") << "a.tar.gz" << false << true;
        QTest::newRow("tgz") << "a.tgz" << false << true;
        QTest::newRow("tar.zst") << "a.tar.zst" << false << true;
        QTest::newRow("tar.Z") << "a.tar.Z" << false << true;
        QTest::newRow("iso") << "disc.iso" << false << true;
        QTest::newRow("cab") << "setup.cab" << false << true;
        QTest::newRow("lzh") << "old.lzh" << false << true;
        QTest::newRow("deb") << "pkg.deb" << false << true;
        QTest::newRow("single xz") << "dump.sql.xz" << false << true;
        QTest::newRow("text") << "notes.txt" << false << false;
        QTest::newRow("zip in the middle") << "a.zip.txt" << false << false;
    }

    void addDialogChoicesShowTheirFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, zipFiles);
        QFETCH(bool, allArchives);
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        fake.openAnswers << QStringList{};
        QTest::mouseClick(form.PushButton1, Qt::LeftButton);
        QCOMPARE(fake.openDialogs.size(), 1);
        const QStringList parts = fake.openDialogs[0].filter.split('|');
        QCOMPARE(parts.size(), 6);
        QCOMPARE(parts[0], QStringLiteral("Zip Files (*.zip)"));
        QVERIFY(parts[2].startsWith(QStringLiteral("All Archives (")));
        QCOMPARE(parts[4], QStringLiteral("All Files (*)"));
        const auto shows = [&](const QString &patterns, const QString &description) {
            // The dialog reads the patterns from the description's parentheses.
            const QString inParens = description.section('(', 1).chopped(1);
            if (QString(patterns).replace(';', ' ') != inParens)
                return -1;
            for (const QString &pattern : patterns.split(';')) {
                if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(file).hasMatch())
                    return 1;
            }
            return 0;
        };
        QCOMPARE(shows(parts[1], parts[0]), int(zipFiles));
        QCOMPARE(shows(parts[3], parts[2]), int(allArchives));
        QCOMPARE(shows(parts[5], parts[4]), 1);
    }

    void deleteAndDoubleClickRemoveTheSelectedRowSilently()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const char *p : {"/a.zip", "/b.zip", "/c.zip", "/d.zip"})
            form.archives()->appendRow(QString::fromLatin1(p));
        form.results()->appendRow(QStringLiteral("/a.zip/x.txt"));

        // Nothing selected: Delete and a double-click on empty space change nothing.
        form.ListView1->setFocus();
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        QCOMPARE(form.archives()->rowCount(), 4);

        selectRow(form.ListView1, 1);
        QTest::keyClick(form.ListView1, Qt::Key_Backspace);
        QCOMPARE(form.archives()->rowCount(), 4);
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        QCOMPARE(rows(form.archives()), (QStringList{"/a.zip", "/c.zip", "/d.zip"}));

        // Double-click on the last row: the click selects it, the double-click removes it.
        const QRect r = form.ListView1->visualRect(form.archives()->index(2, 0));
        QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(rows(form.archives()), (QStringList{"/a.zip", "/c.zip"}));

        // Archive "Clear List" leaves the results alone, and clearing twice is quiet.
        QTest::mouseClick(form.PushButton5, Qt::LeftButton);
        QTest::mouseClick(form.PushButton5, Qt::LeftButton);
        QCOMPARE(form.archives()->rowCount(), 0);
        QCOMPARE(form.results()->rowCount(), 1);
        QVERIFY(fake.messages.isEmpty());

        // Results "Clear List" leaves the archives alone.
        form.archives()->appendRow(QStringLiteral("/e.zip"));
        QTest::mouseClick(form.PushButton7, Qt::LeftButton);
        QCOMPARE(form.results()->rowCount(), 0);
        QCOMPARE(form.archives()->rowCount(), 1);
    }

    void pointerRule()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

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
        QCOMPARE(rows(form.archives()), QStringList{"/z.zip"});
    }

    void handCursorBesideTheProgram()
    {
        FakeUi fake;
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(QF_SOURCE_DIR "/data/HAND-M.CUR"),
                            dir.filePath(QStringLiteral("HAND-M.CUR"))));
        setProgramFolderForTesting(dir.path());
        {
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
            QVERIFY(fake.messages.isEmpty());
        }
        setProgramFolderForTesting(m_programDir.path());
    }

    void tickManyRowsThenCopyAndSave()
    {
        FakeUi fake;
        QTemporaryDir dir;
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const char *row : {"/z/a.zip/x.txt", "/z/a.zip/docs/longer.txt", "/z/b.zip/y"})
            form.results()->appendRow(QString::fromLatin1(row));

        // Ctrl+A selects every row, Space ticks them all; Copy puts them on the clipboard.
        form.ListView2->setFocus();
        QTest::keyClick(form.ListView2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form.ListView2, Qt::Key_Space);
        for (int i = 0; i < 3; ++i)
            QVERIFY(form.results()->isTicked(i));
        QTest::mouseClick(form.PushButton3, Qt::LeftButton);
        QCOMPARE(fake.clipboard, QStringLiteral("/z/a.zip/x.txt\r\n/z/a.zip/docs/longer.txt\r\n/z/b.zip/y\r\n"));
        QCOMPARE(fake.messageTexts(),
                 QStringList{QStringLiteral("Results have been copied to the clipboard.\r\r"
                                            "Click a text area where you normally type and press "
                                            "Ctrl+V to paste the clipboard.")});

        // Untick the middle row by its own check box and save without an extension.
        form.results()->setData(form.results()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        const QString path = dir.filePath(QStringLiteral("results"));
        fake.saveAnswers << path;
        QTest::mouseClick(form.PushButton6, Qt::LeftButton);
        QCOMPARE(fake.saveDialogs.value(0).title, QStringLiteral("Save"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The unticked row (24 characters) still sets the width.
        auto line = [](const char *cell) { return QByteArray(cell).leftJustified(24) + "\t\r\n"; };
        QCOMPARE(saved.readAll(), line("File(s)") + line("/z/a.zip/x.txt") + line("/z/b.zip/y"));
        QCOMPARE(form.mousePointer(), 0);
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
        QVERIFY(form.palette().color(QPalette::Window) != QColor(Qt::white)
                || QApplication::palette().color(QPalette::Button) == QColor(Qt::white));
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
        QVERIFY(form.archiveObject() == nullptr);
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
