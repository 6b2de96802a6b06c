#pragma once
// The results list's header beyond its one designed column: its context
// menu turns the detail columns (Size, Modified, Archive) on and off and
// keeps the choice for the next start, and while a detail column is shown
// a click on a header sorts by that column (ascending, descending, then
// back to the order the rows were added). With no detail column shown the
// header is as designed: one column, and clicking it does nothing.
//
// While a detail column is shown the columns fit the list's visible width
// (the window cannot be made wider): each detail column as wide as its
// contents, the path column the rest, its text elided in the middle and
// the whole row shown as the tooltip of a row.

#include "ResultsColumns.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QTreeView;
class ResultsModel;

class ResultsHeader : public QObject {
    Q_OBJECT
public:
    // Shows the details chosen last time at once.
    ResultsHeader(QTreeView *view, ResultsModel *rows);

    QMenu *menu() const { return m_menu; }
    // "Size", "Modified", "Archive", checkable, in that order.
    QList<QAction *> columnActions() const { return m_columnActions; }

    // The column to sort by in the model's present columns (-1: the order
    // the rows were added), and its direction.
    int sortColumn() const;
    Qt::SortOrder sortOrder() const { return m_order; }
    // Puts the sort indicator where the sort is (after the view's model was
    // replaced, which resets its header).
    void showSortIndicator();
    // The path column's width while no detail column is shown.
    void setDesignedWidth(int width);
    // Detail columns are shown and fitted into the visible width.
    bool isFitted() const;

signals:
    // The sort column or order changed.
    void sortChanged();

private:
    void setShown(const QList<ResultsDetail> &details);
    void sectionClicked(int section);
    void showMenu(const QPoint &pos);
    void fitColumns();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTreeView *m_view;
    ResultsModel *m_rows;
    QMenu *m_menu;
    QList<QAction *> m_columnActions;
    bool m_designedClickable;
    int m_designedWidth;
    Qt::TextElideMode m_designedElide;
    // What is sorted by: -1 nothing, 0 the row's text, else 1 + the detail.
    int m_sortKey = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};
