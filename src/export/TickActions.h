#pragma once
// Ticking many rows of a checkable list at once: Ctrl+A selects every row,
// Space ticks or unticks the selected rows together, and a context menu
// offers "Tick All", "Untick All", "Tick Selected" and "Untick Selected".
// Works on column 0's check state of the view's top-level rows; uses the
// model's BulkCheckable interface when it has one.
//
// The view may show its rows through proxies that filter or sort them: the
// ticks are set on the model underneath, "All" means every row of it, and
// "Shown" the rows the view shows.

#include <QList>
#include <QObject>
#include <QPoint>

class QAbstractItemView;
class QAction;
class QMenu;

class TickActions : public QObject {
    Q_OBJECT
public:
    // Installs itself on `view` and is owned by it.
    explicit TickActions(QAbstractItemView *view);

    // The context menu's actions, in menu order.
    QList<QAction *> menuActions() const;
    QMenu *menu() const { return m_menu; }

    void tickAll();
    void untickAll();
    void tickSelected();
    void untickSelected();
    // Space: every selected row becomes ticked, unless all already were;
    // then all become unticked.
    void toggleSelected();
    // The rows the view shows: every row unless a filter hides some.
    void tickShown();
    void untickShown();
    // Every row shown takes the other state.
    void invertShown();

    // Top-level rows with a selected cell, ascending.
    QList<int> selectedRows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMenu(const QPoint &pos);
    void setRows(const QList<int> &rows, Qt::CheckState state);
    QList<int> shownRows() const;
    // View rows as rows of the model underneath, ascending and unique.
    QList<int> toSourceRows(const QList<int> &rows) const;
    void setSourceRows(const QList<int> &rows, Qt::CheckState state);
    void setAll(Qt::CheckState state);

    QAbstractItemView *m_view;
    QMenu *m_menu;
    QAction *m_tickAll;
    QAction *m_untickAll;
    QAction *m_tickSelected;
    QAction *m_untickSelected;
};
