// The main window's lists as a user works them: adding archives through the
// dialog and which of its choices show which files, Delete and double-click
// on a row, and ticking many rows, then copying and saving them.

#include "AppPaths.h"
#include "FakeUi.h"
#include "Form1.h"
#include "ResultsModel.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

class TestForm1Lists : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;

    static void selectRow(QTreeView *view, int row)
    {
        view->setCurrentIndex(view->model()->index(row, 0));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A program folder without splash, cursor or skin.
        setProgramFolderForTesting(m_programDir.path());
    }
    void cleanupTestCase() { setProgramFolderForTesting(QString()); }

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
        QCOMPARE(form.archives()->rowTexts(), (QStringList{"/data/b.zip", "/data/a.zip",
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
        QCOMPARE(form.archives()->rowTexts(), (QStringList{"/a.zip", "/c.zip", "/d.zip"}));

        // Double-click on the last row: the click selects it, the double-click removes it.
        const QRect r = form.ListView1->visualRect(form.archives()->index(2, 0));
        QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(form.archives()->rowTexts(), (QStringList{"/a.zip", "/c.zip"}));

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
};

QTEST_MAIN(TestForm1Lists)
#include "tst_form1lists.moc"
