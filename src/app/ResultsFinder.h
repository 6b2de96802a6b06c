#pragma once
// Finding in the results list: Ctrl+F or "Find..." opens the find bar
// along the list's bottom edge, the text typed narrows the rows shown,
// "Tick Shown", "Untick Shown" and "Invert Ticks" act on what is shown, and
// Esc closes the bar with every row back. It also owns the header's detail
// columns and their sorting, and "Show Its Files" on the archive list.
//
// The filter proxy stands between the results and the list only while it
// filters or sorts: a proxy that follows every row a run appends costs time
// in proportion to the rows it already holds, so with the bar closed (or
// empty) and no sort the list shows the results model itself, exactly as
// designed.

#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>

class FindBar;
class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QMenu;
class QTreeView;
class ResultsFilter;
class ResultsHeader;
class ResultsModel;
class TickActions;

class ResultsFinder : public QObject {
    Q_OBJECT
public:
    // Adds its actions to the list's context menu (that of `ticks`) and
    // Ctrl+F to the list's window. `runUnderWay` tells whether Esc belongs
    // to a listing run.
    ResultsFinder(QTreeView *view, ResultsModel *rows, TickActions *ticks,
                  std::function<bool()> runUnderWay);

    // "Show Its Files" in the archive list's `menu`: the find text becomes
    // the path of the archive selected in `archives`.
    void offerArchiveFiles(QAbstractItemView *archives, QMenu *menu);

    void openBar();
    void closeBar();
    // Opens the bar with `text` in it.
    void find(const QString &text);
    bool isOpen() const;
    // Null until the bar is first opened.
    FindBar *bar() const { return m_bar; }

    // What the export reads: every row, shown or not. In the order the rows
    // were added, unless the user sorted by a column: then in the order
    // shown, so that the file reads like the list.
    QAbstractItemModel *exportModel() const;

    ResultsHeader *header() const { return m_header; }
    QAction *findAction() const { return m_find; }
    QAction *tickShownAction() const { return m_tickShown; }
    QAction *untickShownAction() const { return m_untickShown; }
    QAction *invertTicksAction() const { return m_invert; }
    QAction *showItsFilesAction() const { return m_showItsFiles; }

private:
    void addMenuActions(QMenu *menu);
    void createBar();
    void textChanged(const QString &text);
    void apply();
    void showThrough(QAbstractItemModel *model);
    void refreshCounts();

    QTreeView *m_view;
    ResultsModel *m_rows;
    TickActions *m_ticks;
    std::function<bool()> m_runUnderWay;
    ResultsFilter *m_filter;
    ResultsFilter *m_exportOrder;
    ResultsHeader *m_header;
    FindBar *m_bar = nullptr;
    QString m_text;
    QRect m_listGeometry;  // the list's own place, given back on closing
    QTimer m_countsLater;
    QAction *m_find = nullptr;
    QAction *m_tickShown = nullptr;
    QAction *m_untickShown = nullptr;
    QAction *m_invert = nullptr;
    QAction *m_showItsFiles = nullptr;
};
