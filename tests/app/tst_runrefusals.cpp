// While a listing run is under way the real window refuses every action
// that would change either list (buttons, keys, double-clicks, a drop);
// the run's rows come out complete and no box or dialog appears.

#include "AppPaths.h"
#include "FakeUi.h"
#include "FindBar.h"
#include "Form1.h"
#include "ResultsFinder.h"
#include "ResultsModel.h"
#include "ZipBuilder.h"

#include <QAction>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {
constexpr int kArchives = 3;
constexpr int kFilesPerArchive = 4;

// A real drag-enter and drop on the archive list; true when accepted.
bool dropFile(Form1 &form, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget *target = form.ListView1->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() || drop.isAccepted();
}

void doubleClickFirstRow(QTreeView *view)
{
    const QRect first = view->visualRect(view->model()->index(0, 0));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
}

void pressDeleteOnFirstRow(QTreeView *view)
{
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Delete);
}
} // namespace

class TestRunRefusals : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp;
    QTemporaryDir m_zips;
    QStringList m_archives;
    QStringList m_fullRows;
    QString m_extra;  // what the refused actions would have added

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_temp.isValid() && m_zips.isValid());
        qputenv("TEMP", m_temp.path().toLocal8Bit());
        setProgramFolderForTesting(QCoreApplication::applicationDirPath());
        for (int a = 0; a < kArchives; ++a) {
            QVector<BuiltEntry> entries;
            for (int f = 0; f < kFilesPerArchive; ++f) {
                const QByteArray name = QStringLiteral("f%1.txt").arg(f).toUtf8();
                entries.append({name, "file " + QByteArray::number(f)});
            }
            const QString zip = m_zips.filePath(QStringLiteral("a%1.zip").arg(a));
            QVERIFY(writeZip(zip, entries));
            m_archives << zip;
        }
        m_extra = m_zips.filePath(QStringLiteral("a0.zip"));
        // The rows of a run left alone, in the order the walk finds them.
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.appendArchives(m_archives);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        m_fullRows = form.results()->rowTexts();
        QCOMPARE(m_fullRows.size(), kArchives * kFilesPerArchive);
    }

    void refusedWhileRunning_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Add Zip File(s)") << "PushButton1";
        QTest::newRow("Start Listing Contents again") << "PushButton2";
        QTest::newRow("Add All Zip Files In Folder") << "PushButton4";
        QTest::newRow("Clear List of the archives") << "PushButton5";
        QTest::newRow("Clear List of the results") << "PushButton7";
        QTest::newRow("Load Sample/Example Zips") << "PushButton8";
        QTest::newRow("Delete in the archive list") << "Delete archive";
        QTest::newRow("Delete in the results list") << "Delete result";
        QTest::newRow("double-click in the archive list") << "double-click archive";
        QTest::newRow("double-click in the results list") << "double-click result";
        QTest::newRow("a dropped file") << "drop";
    }

    void refusedWhileRunning()
    {
        QFETCH(QString, action);
        FakeUi fake;
        // The answers a user would give, had the action gone through.
        fake.openAnswers << QStringList{m_extra};
        fake.inputAnswers << QStringLiteral("zip");
        fake.folderAnswers << m_zips.path();
        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.appendArchives(m_archives);

        bool tried = false;
        bool accepted = false;
        bool lookedRefused = false;
        bool othersUsable = false;
        int boxesDuringRun = -1;
        connect(form.results(), &QAbstractItemModel::rowsInserted, &form, [&](const QModelIndex &, int first) {
            if (first != kFilesPerArchive + 1 || tried)
                return;
            tried = true;
            QList<QPushButton *> changing = form.listChangingButtons();
            lookedRefused = !form.ListView1->viewport()->acceptDrops();
            for (QPushButton *b : changing)
                lookedRefused = lookedRefused && !b->isEnabled();
            othersUsable = form.PushButton3->isEnabled() && form.PushButton6->isEnabled()
                           && form.PushButton9->isEnabled() && form.resultsFinder()->findAction()->isEnabled()
                           && form.stopListingAction()->isEnabled();
            if (action.startsWith(QLatin1String("PushButton")))
                QTest::mouseClick(form.findChild<QPushButton *>(action), Qt::LeftButton);
            else if (action == QLatin1String("Delete archive"))
                pressDeleteOnFirstRow(form.ListView1);
            else if (action == QLatin1String("Delete result"))
                pressDeleteOnFirstRow(form.ListView2);
            else if (action == QLatin1String("double-click archive"))
                doubleClickFirstRow(form.ListView1);
            else if (action == QLatin1String("double-click result"))
                doubleClickFirstRow(form.ListView2);
            else if (action == QLatin1String("drop"))
                accepted = dropFile(form, m_extra);
            boxesDuringRun = int(fake.messages.size() + fake.openDialogs.size() + fake.inputs.size()
                                 + fake.folderPrompts.size());
        });

        QTest::mouseClick(form.PushButton2, Qt::LeftButton);

        QVERIFY(tried);
        QVERIFY(lookedRefused);
        QVERIFY(othersUsable);
        QVERIFY(!accepted);
        QCOMPARE(boxesDuringRun, 0);
        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(form.archives()->rowTexts(), m_archives);
        QCOMPARE(form.results()->rowTexts(), m_fullRows);
        // At rest again, everything is offered as before.
        for (QPushButton *b : form.listChangingButtons())
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(form.ListView1->viewport()->acceptDrops());
        pressDeleteOnFirstRow(form.ListView2);
        QCOMPARE(form.results()->rowTexts(), m_fullRows.mid(1));
    }
};

QTEST_MAIN(TestRunRefusals)
#include "tst_runrefusals.moc"
