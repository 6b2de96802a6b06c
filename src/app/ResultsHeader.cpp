#include "ResultsHeader.h"

#include "ResultsModel.h"

#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QTreeView>

namespace {
int keyOf(ResultsDetail detail) { return 1 + int(detail); }
} // namespace

ResultsHeader::ResultsHeader(QTreeView *view, ResultsModel *rows)
    : QObject(view), m_view(view), m_rows(rows), m_menu(new QMenu(view->header())),
      m_designedClickable(view->header()->sectionsClickable()),
      m_designedWidth(view->header()->sectionSize(0)), m_designedElide(view->textElideMode())
{
    for (ResultsDetail detail : allResultsDetails()) {
        QAction *action = m_menu->addAction(detailHeader(detail));
        action->setCheckable(true);
        m_columnActions << action;
        connect(action, &QAction::toggled, this, [this] {
            QList<ResultsDetail> shown;
            for (int i = 0; i < m_columnActions.size(); ++i) {
                if (m_columnActions[i]->isChecked())
                    shown << allResultsDetails().at(i);
            }
            setShown(shown);
            saveShownDetails(shown);
        });
    }
    QHeaderView *header = view->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &ResultsHeader::showMenu);
    connect(header, &QHeaderView::sectionClicked, this, &ResultsHeader::sectionClicked);
    view->viewport()->installEventFilter(this);

    // Nothing is touched when none was chosen: the header stays as designed.
    const QList<ResultsDetail> chosen = loadShownDetails();
    for (ResultsDetail detail : chosen) {
        QAction *action = m_columnActions.at(allResultsDetails().indexOf(detail));
        const QSignalBlocker quiet(action);
        action->setChecked(true);
    }
    if (!chosen.isEmpty())
        setShown(chosen);
}

int ResultsHeader::sortColumn() const
{
    if (m_sortKey <= 0)
        return m_sortKey;
    const int at = int(m_rows->detailColumns().indexOf(ResultsDetail(m_sortKey - 1)));
    return at < 0 ? -1 : at + 1;
}

void ResultsHeader::showSortIndicator()
{
    QHeaderView *header = m_view->header();
    const int column = sortColumn();
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, m_order);
}

void ResultsHeader::setDesignedWidth(int width)
{
    m_designedWidth = width;
    if (!isFitted())
        m_view->header()->resizeSection(0, width);
}

bool ResultsHeader::isFitted() const { return !m_rows->detailColumns().isEmpty(); }

void ResultsHeader::fitColumns()
{
    QHeaderView *header = m_view->header();
    if (header->count() == 0)
        return;
    if (isFitted()) {
        // Sections that come in (a detail turned on) fit their contents.
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        m_view->setTextElideMode(Qt::ElideMiddle);
        return;
    }
    if (header->sectionResizeMode(0) == QHeaderView::Interactive)
        return;  // as designed already; the user may have dragged the bar
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(0, m_designedWidth);
    m_view->setTextElideMode(m_designedElide);
}

bool ResultsHeader::eventFilter(QObject *watched, QEvent *event)
{
    // A path elided in the middle shows whole as its row's tooltip; off the
    // rows, and with the designed column, the list's own tooltip stays.
    if (event->type() != QEvent::ToolTip || !isFitted())
        return QObject::eventFilter(watched, event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex at = m_view->indexAt(help->pos());
    if (!at.isValid())
        return QObject::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), at.siblingAtColumn(0).data().toString(), m_view->viewport());
    return true;
}

void ResultsHeader::setShown(const QList<ResultsDetail> &details)
{
    const int keyBefore = m_sortKey;
    const int columnBefore = sortColumn();
    m_rows->setDetailColumns(details);
    const QList<ResultsDetail> shown = m_rows->detailColumns();
    const bool sortable = !shown.isEmpty();
    m_view->header()->setSectionsClickable(sortable || m_designedClickable);
    fitColumns();
    // Sorting needs a detail column; a sort by a column that went away ends.
    if (!sortable || (m_sortKey > 0 && sortColumn() < 0))
        m_sortKey = -1;
    // The sort key may stay while its column moves.
    if (m_sortKey != keyBefore || sortColumn() != columnBefore) {
        showSortIndicator();
        emit sortChanged();
    }
}

void ResultsHeader::sectionClicked(int section)
{
    // Without a detail column a click does what it always did: nothing.
    if (m_rows->detailColumns().isEmpty() || section < 0 || section >= m_rows->columnCount())
        return;
    const int key = section == 0 ? 0 : keyOf(m_rows->detailAt(section));
    if (key != m_sortKey) {
        m_sortKey = key;
        m_order = Qt::AscendingOrder;
    } else if (m_order == Qt::AscendingOrder) {
        m_order = Qt::DescendingOrder;
    } else {
        m_sortKey = -1;
    }
    showSortIndicator();
    emit sortChanged();
}

void ResultsHeader::showMenu(const QPoint &pos)
{
    m_menu->popup(m_view->header()->mapToGlobal(pos));
}
