#include "ArchiveMarks.h"

#include "LeftOutWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

const QColor kMarkBackground(255, 236, 179);  // light amber

// Draws a marked row on a light amber ground with a warning sign at its
// right end. The model's data is not touched: the row stays its path.
class MarkDelegate : public QStyledItemDelegate {
public:
    MarkDelegate(const ArchiveMarks &marks, QObject *parent) : QStyledItemDelegate(parent), m_marks(marks) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool marked = m_marks.isMarked(index.row());
        // Filled here rather than through the item's background, which a
        // skin's style sheet may take over.
        if (marked)
            painter->fillRect(option.rect, kMarkBackground);
        QStyledItemDelegate::paint(painter, option, index);
        if (!marked)
            return;
        // At the right edge of what shows, so the sign is seen without
        // scrolling even when the column is wider than the list.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        const QWidget *viewport = view ? view->viewport() : nullptr;
        const int right = viewport ? qMin(option.rect.right(), viewport->width() - 1) : option.rect.right();
        const int side = option.rect.height() - 2;
        const QRect sign(right - side - 2, option.rect.top() + 1, side, side);
        painter->fillRect(sign.adjusted(-2, 0, 2, 0), kMarkBackground);
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, option.widget).paint(painter, sign);
    }

private:
    const ArchiveMarks &m_marks;
};

} // namespace

ArchiveMarks::ArchiveMarks(QAbstractItemView *view)
    : QObject(view), m_view(view), m_menu(new QMenu(view))
{
    view->setItemDelegate(new MarkDelegate(*this, this));
    view->viewport()->installEventFilter(this);

    m_showLeftOut = m_menu->addAction(QStringLiteral("Show What Was Left Out..."), this, &ArchiveMarks::showLeftOut);
    m_showLeftOut->setEnabled(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &ArchiveMarks::showMenu);

    // Marks follow their rows: a removed row takes its mark along and the
    // rows below move up with theirs; clearing the list clears the marks.
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ArchiveMarks::rowsRemoved);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ArchiveMarks::rowsInserted);
    connect(model, &QAbstractItemModel::modelReset, this, &ArchiveMarks::clear);
}

ArchiveMarks::~ArchiveMarks() = default;

void ArchiveMarks::record(int row, bool incomplete, const QString &account)
{
    (incomplete ? m_incomplete : m_complete) << account;
    m_showLeftOut->setEnabled(true);
    if (!incomplete)
        return;
    m_marks.insert(row, account);
    m_view->viewport()->update();
}

void ArchiveMarks::clear()
{
    m_marks.clear();
    m_incomplete.clear();
    m_complete.clear();
    m_showLeftOut->setEnabled(false);
    // What it shows belongs to a run that no longer stands.
    if (m_window)
        m_window->close();
    m_view->viewport()->update();
}

QString ArchiveMarks::leftOutText() const
{
    return (m_incomplete + m_complete).join(QStringLiteral("\n\n"));
}

void ArchiveMarks::showLeftOut()
{
    if (!m_window) {
        m_window = new LeftOutWindow(m_view->window());
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_window->setAccounts(leftOutText());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ArchiveMarks::showMenu(const QPoint &pos)
{
    m_menu->popup(m_view->viewport()->mapToGlobal(pos));
}

void ArchiveMarks::rowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || m_marks.isEmpty())
        return;
    const int gone = last - first + 1;
    QMap<int, QString> kept;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        if (it.key() < first)
            kept.insert(it.key(), it.value());
        else if (it.key() > last)
            kept.insert(it.key() - gone, it.value());
    }
    m_marks = kept;
}

void ArchiveMarks::rowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || m_marks.isEmpty() || first > m_marks.lastKey())
        return;
    const int added = last - first + 1;
    QMap<int, QString> moved;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        moved.insert(it.key() < first ? it.key() : it.key() + added, it.value());
    m_marks = moved;
}

bool ArchiveMarks::eventFilter(QObject *watched, QEvent *event)
{
    // A marked row's tooltip is its account; elsewhere the list's own.
    // The type is looked at first: the viewport also sends events while the
    // view is being destroyed, when the view must not be touched.
    if (event->type() == QEvent::ToolTip && watched == m_view->viewport()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        if (index.isValid() && isMarked(index.row())) {
            QToolTip::showText(help->globalPos(), markText(index.row()), m_view->viewport(),
                               m_view->visualRect(index));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
