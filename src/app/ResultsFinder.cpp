#include "ResultsFinder.h"

#include "FindBar.h"
#include "ResultsFilter.h"
#include "ResultsHeader.h"
#include "ResultsModel.h"
#include "SourceIndex.h"
#include "TickActions.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

ResultsFinder::ResultsFinder(QTreeView *view, ResultsModel *rows, TickActions *ticks,
                             std::function<bool()> runUnderWay)
    : QObject(view), m_view(view), m_rows(rows), m_ticks(ticks),
      m_runUnderWay(std::move(runUnderWay)), m_filter(new ResultsFilter(this)),
      m_exportOrder(new ResultsFilter(this)), m_header(new ResultsHeader(view, rows))
{
    // Counted once the changes of a moment are in, not once for every row
    // a run adds.
    m_countsLater.setSingleShot(true);
    m_countsLater.setInterval(0);
    connect(&m_countsLater, &QTimer::timeout, this, &ResultsFinder::refreshCounts);
    auto later = [this] {
        if (isOpen())
            m_countsLater.start();
    };
    connect(rows, &QAbstractItemModel::rowsInserted, this, later);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, later);
    connect(rows, &QAbstractItemModel::modelReset, this, later);
    connect(rows, &QAbstractItemModel::dataChanged, this, later);
    connect(m_header, &ResultsHeader::sortChanged, this, &ResultsFinder::apply);
    addMenuActions(ticks->menu());
}

void ResultsFinder::addMenuActions(QMenu *menu)
{
    // Each acts through the tick actions and counts again at once. One plain
    // lambda each: made by a helper lambda that captured `this`, the call
    // found `this` null in the sanitizer build.
    TickActions *ticks = m_ticks;
    menu->addSeparator();
    m_tickShown = menu->addAction(QStringLiteral("Tick Shown"), this, [this, ticks] {
        ticks->tickShown();
        refreshCounts();
    });
    m_untickShown = menu->addAction(QStringLiteral("Untick Shown"), this, [this, ticks] {
        ticks->untickShown();
        refreshCounts();
    });
    m_invert = menu->addAction(QStringLiteral("Invert Ticks"), this, [this, ticks] {
        ticks->invertShown();
        refreshCounts();
    });
    menu->addSeparator();
    m_find = menu->addAction(QStringLiteral("Find..."), this, &ResultsFinder::openBar);
    // Ctrl+F anywhere in the window, shown beside the menu entry.
    m_find->setShortcut(QKeySequence::Find);
    m_find->setShortcutContext(Qt::WindowShortcut);
    m_view->window()->addAction(m_find);
}

void ResultsFinder::offerArchiveFiles(QAbstractItemView *archives, QMenu *menu)
{
    auto selectedArchive = [archives]() -> QString {
        const QItemSelectionModel *selection = archives->selectionModel();
        const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    };
    m_showItsFiles = menu->addAction(QStringLiteral("Show Its Files"));
    connect(menu, &QMenu::aboutToShow, this,
            [this, selectedArchive] { m_showItsFiles->setEnabled(!selectedArchive().isEmpty()); });
    // Every result row of an archive begins with its path as listed and a
    // "/": with it, /z/a.zip does not also find the rows of /z/a.zip2.
    connect(m_showItsFiles, &QAction::triggered, this, [this, selectedArchive] {
        const QString path = selectedArchive();
        if (!path.isEmpty())
            find(path + QLatin1Char('/'));
    });
}

void ResultsFinder::createBar()
{
    m_bar = new FindBar(m_view->parentWidget(), m_runUnderWay);
    m_bar->hide();
    QWidget::setTabOrder(m_view, m_bar->field());
    connect(m_bar, &FindBar::textChanged, this, &ResultsFinder::textChanged);
    connect(m_bar, &FindBar::closeRequested, this, &ResultsFinder::closeBar);
}

bool ResultsFinder::isOpen() const { return m_bar && !m_bar->isHidden(); }

void ResultsFinder::openBar()
{
    if (!m_bar)
        createBar();
    if (!isOpen()) {
        // The bar takes the bottom strip of the list's own place.
        m_listGeometry = m_view->geometry();
        const int height = m_bar->sizeHint().height();
        QRect list = m_listGeometry;
        list.setHeight(list.height() - height);
        m_view->setGeometry(list);
        m_bar->setGeometry(list.left(), list.bottom() + 1, list.width(), height);
        m_bar->show();
        m_bar->raise();
        refreshCounts();
    }
    m_bar->field()->setFocus(Qt::ShortcutFocusReason);
    m_bar->field()->selectAll();
}

void ResultsFinder::closeBar()
{
    if (!isOpen())
        return;
    const bool hadFocus = m_bar->isAncestorOf(QApplication::focusWidget());
    if (hadFocus)
        m_view->setFocus(Qt::OtherFocusReason);
    m_bar->hide();
    m_view->setGeometry(m_listGeometry);
    m_bar->field()->clear();
}

void ResultsFinder::find(const QString &text)
{
    openBar();
    m_bar->field()->setText(text);
}

QAbstractItemModel *ResultsFinder::exportModel() const
{
    if (m_exportOrder->rows())
        return m_exportOrder;
    return m_rows;
}

void ResultsFinder::textChanged(const QString &text)
{
    m_text = text;
    apply();
}

void ResultsFinder::apply()
{
    const int column = m_header->sortColumn();
    const Qt::SortOrder order = m_header->sortOrder();
    if (!m_text.isEmpty() || column >= 0) {
        m_filter->setFindText(m_text);
        if (m_filter->rows() != m_rows)
            m_filter->setRows(m_rows);
        m_filter->sort(column, order);
        showThrough(m_filter);
    } else {
        showThrough(m_rows);
        m_filter->setRows(nullptr);
        m_filter->setFindText(QString());
    }
    // The export's own sorted view of every row, kept only while sorted.
    if (column >= 0) {
        if (m_exportOrder->rows() != m_rows)
            m_exportOrder->setRows(m_rows);
        m_exportOrder->sort(column, order);
    } else {
        m_exportOrder->setRows(nullptr);
    }
    refreshCounts();
}

void ResultsFinder::showThrough(QAbstractItemModel *model)
{
    if (m_view->model() == model)
        return;
    // What the user set up carries over: column widths, and the current
    // row and the selection, by their rows in the results.
    QHeaderView *header = m_view->header();
    QList<int> widths;
    for (int column = 0; column < header->count(); ++column)
        widths << header->sectionSize(column);
    QItemSelectionModel *old = m_view->selectionModel();
    QModelIndex current = sourceIndex(old->currentIndex());
    QItemSelection selected = old->selection();
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(m_view->model()))
        selected = proxy->mapSelectionToSource(selected);

    m_view->setModel(model);
    delete old;  // the view leaves the one it replaces to its owner
    for (int column = 0; column < widths.size() && column < header->count(); ++column)
        header->resizeSection(column, widths[column]);
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model)) {
        selected = proxy->mapSelectionFromSource(selected);
        current = proxy->mapFromSource(current);
    }
    if (!selected.isEmpty())
        m_view->selectionModel()->select(selected, QItemSelectionModel::Select);
    if (current.isValid()) {
        m_view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        m_view->scrollTo(current);
    }
    m_header->showSortIndicator();
}

void ResultsFinder::refreshCounts()
{
    if (!isOpen())
        return;
    m_countsLater.stop();
    m_bar->setCountsText(findCountsText(findCounts(*m_rows, *m_filter)));
}
