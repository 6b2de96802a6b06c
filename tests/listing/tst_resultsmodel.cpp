// The list model of both lists: rows, ticks, bulk ticking, header.

#include "ErrorReport.h"
#include "ResultsModel.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

// Each slot builds its own ResultsModel, so no tick or row state carries from one slot to the
// next.
class TestResultsModel : public QObject {
    Q_OBJECT
private slots:
    void headerAndCheckBoxes();
    void rowsArriveUntickedAndKeepTheirTicks();
    void removeAndClear();
    void outOfRangeRowsFail();
    void bulkTickingSignalsOnce();
    void bulkTickingChangesNothingWithoutCheckBoxes();
    void manyRowsWithAViewAttached();
};

void TestResultsModel::headerAndCheckBoxes()
{
    // The second argument decides whether rows carry check boxes, and the first becomes the only
    // horizontal header text.
    ResultsModel results("File(s)", true);
    ResultsModel archives("Zip File(s)", false);
    // QAbstractItemModelTester checks the model's invariants on every change, so appendRow must
    // announce its insert through the proper begin and end signals.
    QAbstractItemModelTester t1(&results), t2(&archives);
    results.appendRow("/a.zip/x");
    archives.appendRow("/a.zip");
    QCOMPARE(results.headerData(0, Qt::Horizontal).toString(), QString("File(s)"));
    QCOMPARE(archives.headerData(0, Qt::Horizontal).toString(), QString("Zip File(s)"));
    QVERIFY(results.flags(results.index(0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(archives.flags(archives.index(0)) & Qt::ItemIsUserCheckable));
    QCOMPARE(results.data(results.index(0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Without check boxes, the check-state role gives an invalid QVariant rather than Unchecked,
    // and the setData on the next line is refused with false.
    QVERIFY(!archives.data(archives.index(0), Qt::CheckStateRole).isValid());
    QVERIFY(!archives.setData(archives.index(0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(archives.data(archives.index(0)).toString(), QString("/a.zip"));
}

void TestResultsModel::rowsArriveUntickedAndKeepTheirTicks()
{
    ResultsModel m("File(s)", true);
    QAbstractItemModelTester tester(&m);
    // The duplicate "b" is kept as a row of its own: rows are held by position, not by text.
    for (const char *t : {"a", "b", "c", "b"})
        m.appendRow(t);
    QVERIFY(m.setData(m.index(1), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m.setData(m.index(3), Qt::Checked, Qt::CheckStateRole));
    // Removing row 2 ("c") moves the ticked second "b" from row 3 to row 2, and "d" then arrives
    // unticked, giving ticks false, true, true, false.
    m.removeRowAt(2);
    m.appendRow("d");
    QCOMPARE(m.rowTexts(), QStringList({"a", "b", "b", "d"}));
    QCOMPARE(QList<bool>({m.isTicked(0), m.isTicked(1), m.isTicked(2), m.isTicked(3)}),
             QList<bool>({false, true, true, false}));
}

void TestResultsModel::removeAndClear()
{
    ResultsModel m("File(s)", true);
    QAbstractItemModelTester tester(&m);
    for (const char *t : {"a", "b", "c"})
        m.appendRow(t);
    m.removeRowAt(0);
    QCOMPARE(m.rowTexts(), QStringList({"b", "c"}));
    m.clear();
    QCOMPARE(m.rowCount(), 0);
    // Clearing a model that is already empty is allowed and still leaves zero rows.
    m.clear();
    QCOMPARE(m.rowCount(), 0);
}

void TestResultsModel::outOfRangeRowsFail()
{
    ResultsModel m("File(s)", true);
    m.appendRow("a");
    // Both a row past the end and a negative row throw RuntimeError, and the count check below
    // shows a failed removal leaves the row in place.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, m.removeRowAt(1));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, m.removeRowAt(-1));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, m.rowText(1));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, m.isTicked(5));
    QCOMPARE(m.rowCount(), 1);
}

void TestResultsModel::bulkTickingSignalsOnce()
{
    ResultsModel m("File(s)", true);
    for (int i = 0; i < 10; ++i)
        m.appendRow(QString::number(i));
    // The calls go through the BulkCheckable reference, so the interface's entry points are the
    // ones exercised.
    BulkCheckable &bulk = m;
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    // Rows 2, 5 and 7 change in one dataChanged spanning the first to the last changed row (2 to
    // 7), even though rows 3, 4 and 6 inside that span keep their state.
    bulk.setCheckState({2, 5, 7}, Qt::Checked);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].value<QModelIndex>().row(), 2);
    QCOMPARE(spy[0][1].value<QModelIndex>().row(), 7);
    QVERIFY(m.isTicked(2) && m.isTicked(5) && m.isTicked(7));
    QVERIFY(!m.isTicked(3) && !m.isTicked(6));

    // Rows 2, 5 and 7 are already ticked but lie inside the range, so the single signal spans rows
    // 0 to 9.
    bulk.setAllCheckState(Qt::Checked);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy[1][0].value<QModelIndex>().row(), 0);
    QCOMPARE(spy[1][1].value<QModelIndex>().row(), 9);
    for (int i = 0; i < 10; ++i)
        QVERIFY(m.isTicked(i));
    // Unticking rows 1 and 4 emits the third signal, and the repeat below adds none, so the count
    // stays at 3.
    bulk.setCheckState({1, 4}, Qt::Unchecked);
    QVERIFY(!m.isTicked(1) && !m.isTicked(4) && m.isTicked(2));
    // Rows that already have the state change nothing and say nothing.
    bulk.setCheckState({1, 4}, Qt::Unchecked);
    QCOMPARE(spy.size(), 3);
}

void TestResultsModel::bulkTickingChangesNothingWithoutCheckBoxes()
{
    // With no check boxes, both bulk calls neither tick anything nor emit dataChanged.
    ResultsModel m("Zip File(s)", false);
    m.appendRow("a");
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    m.setAllCheckState(Qt::Checked);
    m.setCheckState({0}, Qt::Checked);
    QCOMPARE(spy.size(), 0);
    QVERIFY(!m.isTicked(0));
}

void TestResultsModel::manyRowsWithAViewAttached()
{
    // A run appends one row per file found; 100,000 rows with the list on
    // screen must stay cheap. Reported, not asserted: no timing checks.
    ResultsModel m("File(s)", true);
    QTreeView view;
    // Uniform heights and no root decoration spare the view from measuring each row, and the
    // selection made below means inserts also update a selection model.
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setModel(&m);
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectionModel()->select(m.index(0), QItemSelectionModel::Select);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100000; ++i) {
        m.appendRow(QStringLiteral("/zips/a.zip/folder/file%1.txt").arg(i));
        // Pending events are handled every 5000 rows (i = 0, 5000, …), so the view takes in insert
        // signals during the loop rather than all at the end.
        if (i % 5000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    qInfo("100000 rows appended with a view attached in %lld ms", timer.elapsed());
    QCOMPARE(m.rowCount(), 100000);
    QCOMPARE(m.rowText(99999), QString("/zips/a.zip/folder/file99999.txt"));
}

QTEST_MAIN(TestResultsModel)
#include "tst_resultsmodel.moc"
