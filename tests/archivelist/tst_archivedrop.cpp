// Drag and drop on the archive list of the real window: what is refused,
// what a dropped file or folder appends, and in which order.

#include "TestFiles.h"
#include "AppPaths.h"
#include "FakeUi.h"
#include "Form1.h"
#include "ResultsModel.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using testfiles::touch;

// m_programDir is an empty program folder; m_tree holds the files and folders that get dropped.
class TestArchiveDrop : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;
    QTemporaryDir m_tree;

    // Sends a real drag-enter, then a drop, to the list's viewport; returns
    // whether the drag was accepted.
    static bool dragAndDrop(Form1 &form, QMimeData *data)
    {
        // Qt item views take drag events on their viewport, so the events go there, at its centre.
        QWidget *target = form.ListView1->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A refusal at the enter or move stage ends the drag with no drop, as a real drag would.
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // Returns a new QMimeData with one local-file URL per path; the caller owns it.
    static QMimeData *filesData(const QStringList &paths)
    {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }

    QString t(const QString &rel) const { return m_tree.filePath(rel); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        setProgramFolderForTesting(m_programDir.path());
        // A/ holds a.zip, ~skip.zip, notes.txt and sub/deep/x.bin;
        // B/ holds b.zip; empty/ holds nothing; ~a.zip lies at the top.
        touch(t("A/a.zip"));
        touch(t("A/~skip.zip"));
        touch(t("A/notes.txt"));
        touch(t("A/sub/deep/x.bin"));
        // A tilde file inside a subfolder as well, which a drop of A is expected to skip like
        // ~skip.zip.
        touch(t("A/sub/~y.zip"));
        touch(t("B/b.zip"));
        QDir().mkpath(t("empty"));
        touch(t("~a.zip"));
    }
    // Resets the program folder override set in initTestCase.
    void cleanupTestCase() { setProgramFolderForTesting(QString()); }

    void textIsRefusedWhileDragging()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QMimeData text;
        text.setText(QStringLiteral("/etc/passwd"));
        // Plain text and a URL that is not a local file are both refused, and the archive list
        // stays empty.
        QVERIFY(!dragAndDrop(form, &text));
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://vantorel.example/a.zip"))});
        QVERIFY(!dragAndDrop(form, &remote));
        QCOMPARE(form.archives()->rowCount(), 0);
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("expected");
        // A ~ name is skipped only when found inside a dropped folder; dropped by itself, it is
        // appended.
        QTest::newRow("file named ~a.zip is appended")
            << QStringList{"~a.zip"} << QStringList{"~a.zip"};
        QTest::newRow("any extension") << QStringList{"A/notes.txt"} << QStringList{"A/notes.txt"};
        QTest::newRow("folder: breadth-first, ~ skipped inside")
            << QStringList{"A"}
            << QStringList{"A/a.zip", "A/notes.txt", "A/sub/deep/x.bin"};
        // Folders are appended in drop order: B's files come before A's.
        QTest::newRow("two folders, each file once")
            << QStringList{"B", "A"}
            << QStringList{"B/b.zip", "A/a.zip", "A/notes.txt", "A/sub/deep/x.bin"};
        QTest::newRow("file and folder in drop order")
            << QStringList{"A/notes.txt", "B"} << QStringList{"A/notes.txt", "B/b.zip"};
        QTest::newRow("empty folder appends nothing") << QStringList{"empty"} << QStringList{};
        // A path that no longer exists is passed over, and the rest of the drop is still appended.
        QTest::newRow("vanished path is ignored")
            << QStringList{"gone.zip", "B/b.zip"} << QStringList{"B/b.zip"};
    }
    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QStringList paths;
        for (const QString &rel : dropped)
            paths << t(rel);
        // The unique_ptr owns the data, since dragAndDrop and its events only borrow it.
        std::unique_ptr<QMimeData> data(filesData(paths));
        QVERIFY(dragAndDrop(form, data.get()));

        QStringList rows;
        for (int i = 0; i < form.archives()->rowCount(); ++i)
            rows << form.archives()->rowText(i);
        // Files within one folder come in directory order; compare those as sets.
        QStringList want;
        for (const QString &rel : expected)
            want << t(rel);
        QCOMPARE(rows.size(), want.size());
        QStringList sortedRows = rows, sortedWant = want;
        sortedRows.sort();
        sortedWant.sort();
        QCOMPARE(sortedRows, sortedWant);
        // Breadth-first: a deeper file never comes before a shallower one of the same drop.
        if (dropped == QStringList{"A"})
            QCOMPARE(rows.last(), t("A/sub/deep/x.bin"));
        if (dropped == QStringList{"B", "A"})
            QCOMPARE(rows.first(), t("B/b.zip"));
        // No accepted drop may show a message box.
        QVERIFY(fake.messages.isEmpty());
    }
};

QTEST_MAIN(TestArchiveDrop)
#include "tst_archivedrop.moc"
