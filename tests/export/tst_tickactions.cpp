// Ticking many rows of the results list at once.

#include "BulkCheckable.h"
#include "ListModels.h"
#include "TickActions.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>
#include <QtTest>

namespace {
// A checkable list that ticks in bulk and records how it was asked to.
class BulkModel : public QStandardItemModel, public BulkCheckable {
public:
    // One entry per setCheckState call, holding the rows it was given, so a test can tell one bulk
    // call from many.
    QList<QList<int>> rowCalls;
    QList<Qt::CheckState> allCalls;

    // Applies the state through the items, so tickedRows sees the result too.
    void setCheckState(const QList<int> &rows, Qt::CheckState state) override
    {
        rowCalls << rows;
        for (int row : rows)
            item(row)->setCheckState(state);
    }
    // Only records the call and changes no item, so a test can tell that the whole-list action
    // went through this method.
    void setAllCheckState(Qt::CheckState state) override { allCalls << state; }
};

// Rows whose column 0 is exactly Qt::Checked; partly checked rows are not counted.
QList<int> tickedRows(const QAbstractItemModel &model)
{
    QList<int> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            rows << r;
    }
    return rows;
}
} // namespace

class TestTickActions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ctrlASelectsEveryRow();
    void spaceTicksSelectedUnlessAllWere();
    void spaceWithoutSelectionTicksOnlyCurrentRow();
    void menuOffersTheFourActions();
    void menuActionsTickAndUntick();
    void menuOpensOnRequest();
    void bulkModelIsAskedOnce();

private:
    void select(const QList<int> &rows);

    QTreeView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    TickActions *m_ticks = nullptr;
};

void TestTickActions::init()
{
    QList<TestRow> rows;
    // Eight checkable rows, none ticked, so every test starts with nothing ticked.
    for (int i = 0; i < 8; ++i)
        rows << TestRow{{QStringLiteral("/z/a.zip/f%1").arg(i)}, false};
    m_view = new QTreeView;
    m_model = makeList({"File(s)"}, rows, m_view);
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ticks = new TickActions(m_view);
    m_view->show();
    // Key clicks need a shown window with the view focused, so init waits for exposure before
    // giving focus.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->setFocus();
}

void TestTickActions::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

void TestTickActions::select(const QList<int> &rows)
{
    // Clearing first makes the selection exactly the given rows; Rows selects whole rows so
    // selectedRows reports them.
    m_view->selectionModel()->clearSelection();
    for (int row : rows)
        m_view->selectionModel()->select(m_model->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TestTickActions::ctrlASelectsEveryRow()
{
    QTest::keyClick(m_view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_view->selectionModel()->selectedRows().size(), 8);
    QCOMPARE(m_ticks->selectedRows(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Ctrl+A then Space ticks the whole list.
    QTest::keyClick(m_view, Qt::Key_Space);
    QCOMPARE(tickedRows(*m_model).size(), 8);
}

void TestTickActions::spaceTicksSelectedUnlessAllWere()
{
    // Rows 1 and 6 start ticked; with 1, 2 and 4 selected, the first Space sees a mix and ticks
    // all three, leaving 6 alone, and the second sees all three ticked and unticks them.
    m_model->item(1)->setCheckState(Qt::Checked);
    m_model->item(6)->setCheckState(Qt::Checked);
    select({1, 2, 4});

    QTest::keyClick(m_view, Qt::Key_Space);  // mixed: all become ticked
    QCOMPARE(tickedRows(*m_model), (QList<int>{1, 2, 4, 6}));

    QTest::keyClick(m_view, Qt::Key_Space);  // all were ticked: all untick
    QCOMPARE(tickedRows(*m_model), (QList<int>{6}));
    // Ticking leaves the selection as it was.
    QCOMPARE(m_ticks->selectedRows(), (QList<int>{1, 2, 4}));
}

void TestTickActions::spaceWithoutSelectionTicksOnlyCurrentRow()
{
    m_view->setCurrentIndex(m_model->index(3, 0));
    // Clearing after setCurrentIndex leaves row 3 current but unselected, so Space must fall back
    // to the current row alone.
    m_view->selectionModel()->clearSelection();
    QTest::keyClick(m_view, Qt::Key_Space);
    QCOMPARE(tickedRows(*m_model), (QList<int>{3}));
}

void TestTickActions::menuOffersTheFourActions()
{
    QStringList texts;
    for (QAction *action : m_ticks->menuActions())
        texts << action->text();
    // menuActionsTickAndUntick reaches the actions by these positions, so their order matters.
    QCOMPARE(texts, (QStringList{"Tick All", "Untick All", "Tick Selected", "Untick Selected"}));
    QCOMPARE(m_ticks->menu()->actions(), m_ticks->menuActions());
    // The custom policy makes the view emit customContextMenuRequested, which the next test uses
    // to open the menu.
    QCOMPARE(m_view->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestTickActions::menuActionsTickAndUntick()
{
    const QList<QAction *> actions = m_ticks->menuActions();
    actions[0]->trigger();  // Tick All
    QCOMPARE(tickedRows(*m_model).size(), 8);

    select({0, 5});
    actions[3]->trigger();  // Untick Selected
    QCOMPARE(tickedRows(*m_model), (QList<int>{1, 2, 3, 4, 6, 7}));

    actions[1]->trigger();  // Untick All
    QVERIFY(tickedRows(*m_model).isEmpty());

    select({2, 3, 7});
    actions[2]->trigger();  // Tick Selected
    QCOMPARE(tickedRows(*m_model), (QList<int>{2, 3, 7}));

    // Rows added later arrive unticked.
    m_model->appendRow(new QStandardItem("/z/b.zip/new"));
    m_model->item(8)->setCheckable(true);
    QCOMPARE(tickedRows(*m_model), (QList<int>{2, 3, 7}));
}

void TestTickActions::menuOpensOnRequest()
{
    m_view->selectionModel()->clearSelection();
    emit m_view->customContextMenuRequested(QPoint(5, 5));
    // QTRY_VERIFY polls until the menu shows, since it may appear only after events are processed.
    QTRY_VERIFY(m_ticks->menu()->isVisible());
    // The same QAction objects serve each opening, so this list is reused after the second
    // request.
    const QList<QAction *> actions = m_ticks->menuActions();
    QVERIFY(actions[0]->isEnabled());
    QVERIFY(!actions[2]->isEnabled());  // nothing selected
    m_ticks->menu()->hide();

    select({4});
    emit m_view->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(m_ticks->menu()->isVisible());
    // With row 4 selected, both selected-row actions are enabled on the next opening.
    QVERIFY(actions[2]->isEnabled());
    QVERIFY(actions[3]->isEnabled());
    m_ticks->menu()->hide();
}

void TestTickActions::bulkModelIsAskedOnce()
{
    QTreeView view;
    BulkModel model;
    for (int i = 0; i < 5; ++i) {
        auto *item = new QStandardItem(QStringLiteral("r%1").arg(i));
        item->setCheckable(true);
        model.appendRow(item);
    }
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    TickActions ticks(&view);

    // Selecting row 3 before row 1 shows that the model is asked once, with the rows in ascending
    // order, not once per row or in selection order.
    view.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(model.rowCalls, (QList<QList<int>>{{1, 3}}));
    QCOMPARE(tickedRows(model), (QList<int>{1, 3}));

    // Untick All must reach setAllCheckState exactly once, with Qt::Unchecked.
    ticks.menuActions()[1]->trigger();
    QCOMPARE(model.allCalls, (QList<Qt::CheckState>{Qt::Unchecked}));
}

QTEST_MAIN(TestTickActions)
#include "tst_tickactions.moc"
