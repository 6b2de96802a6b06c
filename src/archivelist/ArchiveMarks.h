#pragma once
// Which archives of the latest listing run were not listed completely, and
// what every archive of that run gave. The archive list's rows stay plain
// paths: the marks live here, keyed by row, and the view draws them (a
// light amber row with a warning sign), shows a marked row's account as its
// tooltip, and offers the whole run's accounts from its context menu.

#include "LeftOutWindow.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAbstractItemView;
class QAction;
class QMenu;
class QModelIndex;

class ArchiveMarks : public QObject {
    Q_OBJECT
public:
    // Draws on `view`, follows its model's rows, adds the context menu.
    explicit ArchiveMarks(QAbstractItemView *view);
    ~ArchiveMarks() override;

    // Archive row `row` of the run is done; `account` is its paragraph and,
    // when it is incomplete, the row's mark and tooltip.
    void record(int row, bool incomplete, const QString &account);
    // A new run begins, or the list was cleared.
    void clear();

    bool isMarked(int row) const { return m_marks.contains(row); }
    QString markText(int row) const { return m_marks.value(row); }
    // The run's accounts, one paragraph each, the incomplete ones first.
    QString leftOutText() const;

    QMenu *menu() const { return m_menu; }
    QAction *showLeftOutAction() const { return m_showLeftOut; }
    // The window with the run's accounts (non-modal; null until first shown).
    LeftOutWindow *leftOutWindow() const { return m_window; }
    void showLeftOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rowsRemoved(const QModelIndex &parent, int first, int last);
    void rowsInserted(const QModelIndex &parent, int first, int last);
    void showMenu(const QPoint &pos);

    QAbstractItemView *m_view;
    QMap<int, QString> m_marks;        // row -> account of an incomplete archive
    QStringList m_incomplete, m_complete;  // the run's paragraphs, in run order
    QMenu *m_menu;
    QAction *m_showLeftOut;
    QPointer<LeftOutWindow> m_window;
};
