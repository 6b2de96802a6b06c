/*
 * Adds ticking commands to an item view: a four-action context menu, Space to toggle the selected
 * rows, and Select All run under uniform row heights. View rows are gathered by selectedRows or
 * shownRows, mapped by toSourceRows to rows of the bottom model, and applied by setSourceRows.
 * When the view's root is the top level and the bottom model implements BulkCheckable, the change
 * goes through it in one call; otherwise setData runs row by row. The object is a child of the
 * view and filters its key presses.
 */
#include "TickActions.h"

#include "BulkCheckable.h"
#include "SourceIndex.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>

#include <algorithm>

namespace {
bool isChecked(const QAbstractItemModel *model, int row, const QModelIndex &root)
{
    // Column 0 under the view's root; a missing check state reads as 0, unticked.
    return model->index(row, 0, root).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// A tree view whose rows may differ in height places a row by adding up the
// heights of all rows above it, asking the delegate for each: repainting
// 100,000 changed or newly selected rows that way takes seconds to minutes.
// Ticking and selecting never change a row's height, so uniform heights are
// assumed while they happen.
class UniformRowsWhile {
public:
    // m_switched is set only for a QTreeView that did not already use uniform heights, so the
    // destructor restores only what the constructor changed.
    explicit UniformRowsWhile(QAbstractItemView *view)
        : m_tree(qobject_cast<QTreeView *>(view)),
          m_switched(m_tree && !m_tree->uniformRowHeights())
    {
        if (m_switched)
            m_tree->setUniformRowHeights(true);
    }
    ~UniformRowsWhile()
    {
        if (m_switched)
            m_tree->setUniformRowHeights(false);
    }
    UniformRowsWhile(const UniformRowsWhile &) = delete;
    UniformRowsWhile &operator=(const UniformRowsWhile &) = delete;

private:
    QTreeView *m_tree;
    bool m_switched;
};
} // namespace

TickActions::TickActions(QAbstractItemView *view)
    : QObject(view), m_view(view), m_menu(new QMenu(view))
{
    m_tickAll = m_menu->addAction(QStringLiteral("Tick All"), this, &TickActions::tickAll);
    m_untickAll = m_menu->addAction(QStringLiteral("Untick All"), this, &TickActions::untickAll);
    m_tickSelected = m_menu->addAction(QStringLiteral("Tick Selected"), this, &TickActions::tickSelected);
    m_untickSelected = m_menu->addAction(QStringLiteral("Untick Selected"), this, &TickActions::untickSelected);

    view->installEventFilter(this);
    // CustomContextMenu makes a right-click emit customContextMenuRequested, which reaches
    // showMenu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &TickActions::showMenu);
}

QList<QAction *> TickActions::menuActions() const
{
    return {m_tickAll, m_untickAll, m_tickSelected, m_untickSelected};
}

void TickActions::tickAll() { setAll(Qt::Checked); }
void TickActions::untickAll() { setAll(Qt::Unchecked); }
void TickActions::tickSelected() { setRows(selectedRows(), Qt::Checked); }
void TickActions::untickSelected() { setRows(selectedRows(), Qt::Unchecked); }
// Shown rows are those the view's model exposes, so rows hidden by a filter are skipped, unlike
// tickAll.
void TickActions::tickShown() { setRows(shownRows(), Qt::Checked); }
void TickActions::untickShown() { setRows(shownRows(), Qt::Unchecked); }

void TickActions::invertShown()
{
    const QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    const QModelIndex root = m_view->rootIndex();
    QList<int> ticked, unticked;
    // Each row's state is read from the view's model before any change is made.
    for (int row : shownRows())
        (isChecked(model, row, root) ? ticked : unticked) << row;
    // Both sets are taken before either changes.
    const QList<int> toUntick = toSourceRows(ticked);
    const QList<int> toTick = toSourceRows(unticked);
    setSourceRows(toUntick, Qt::Unchecked);
    setSourceRows(toTick, Qt::Checked);
}

void TickActions::toggleSelected()
{
    const QList<int> rows = selectedRows();
    const QAbstractItemModel *model = m_view->model();
    const QModelIndex root = m_view->rootIndex();
    // If every selected row is ticked, all are unticked; otherwise all are ticked. Three selected
    // rows with two ticked end up all three ticked.
    const bool allTicked = std::all_of(rows.begin(), rows.end(), [&](int row) {
        return isChecked(model, row, root);
    });
    setRows(rows, allTicked ? Qt::Unchecked : Qt::Checked);
}

QList<int> TickActions::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection)
        return rows;
    // Ranges rather than indexes: "select all" over 100,000 rows is one range.
    const QModelIndex root = m_view->rootIndex();
    for (const QItemSelectionRange &range : selection->selection()) {
        // Only ranges directly under the root are taken; selections at other levels are ignored.
        if (range.parent() != root)
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    // Ranges may overlap, so rows are sorted and duplicates removed.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool TickActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The key press is consumed, so the view's own Select All does not run a second time.
    if (key->matches(QKeySequence::SelectAll)) {
        const UniformRowsWhile uniform(m_view);
        m_view->selectAll();
        return true;
    }
    // The keypad flag is dropped, so a Space carrying it still counts as unmodified.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Space keeps its meaning (toggle the current row's selection). With
    // nothing selected, Space keeps the view's own meaning too.
    if (key->key() == Qt::Key_Space && mods == Qt::NoModifier && !selectedRows().isEmpty()) {
        toggleSelected();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TickActions::showMenu(const QPoint &pos)
{
    // Tick Selected and Untick Selected are disabled when nothing is selected; the All actions
    // stay enabled.
    const bool anySelected = !selectedRows().isEmpty();
    m_tickSelected->setEnabled(anySelected);
    m_untickSelected->setEnabled(anySelected);
    // The position arrives in viewport coordinates, so it is mapped from the viewport to the
    // screen.
    m_menu->popup(m_view->viewport()->mapToGlobal(pos));
}

void TickActions::setRows(const QList<int> &rows, Qt::CheckState state)
{
    setSourceRows(toSourceRows(rows), state);
}

QList<int> TickActions::shownRows() const
{
    QList<int> rows;
    if (const QAbstractItemModel *model = m_view->model()) {
        const int count = model->rowCount(m_view->rootIndex());
        rows.reserve(count);
        for (int row = 0; row < count; ++row)
            rows.append(row);
    }
    return rows;
}

QList<int> TickActions::toSourceRows(const QList<int> &rows) const
{
    const QAbstractItemModel *model = m_view->model();
    const QModelIndex root = m_view->rootIndex();
    // Rows are returned as given when the root is valid (they are children of that root in the
    // view's own model) or when the model is not a proxy.
    if (!model || root.isValid() || !qobject_cast<const QAbstractProxyModel *>(model))
        return rows;
    QList<int> mapped;
    mapped.reserve(rows.size());
    for (int row : rows) {
        // Rows that map to no source row are dropped; the result is sorted and without duplicates.
        const QModelIndex index = sourceIndex(model->index(row, 0));
        if (index.isValid())
            mapped.append(index.row());
    }
    std::sort(mapped.begin(), mapped.end());
    mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
    return mapped;
}

void TickActions::setSourceRows(const QList<int> &rows, Qt::CheckState state)
{
    QAbstractItemModel *model = m_view->model();
    if (!model || rows.isEmpty())
        return;
    const QModelIndex root = m_view->rootIndex();
    // Under a valid root the view's model is used directly, matching the unmapped rows from
    // toSourceRows.
    QAbstractItemModel *source = root.isValid() ? model : sourceModelOf(model);
    // The bulk interface takes top-level rows, so it is used only when no root is set.
    if (auto *bulk = dynamic_cast<BulkCheckable *>(source); bulk && !root.isValid()) {
        bulk->setCheckState(rows, state);
        return;
    }
    const UniformRowsWhile uniform(m_view);
    for (int row : rows) {
        const QModelIndex index = source->index(row, 0, root);
        // Rows already in that state are left alone: no needless change signals.
        if (index.isValid() && index.data(Qt::CheckStateRole).toInt() != state)
            source->setData(index, state, Qt::CheckStateRole);
    }
}

void TickActions::setAll(Qt::CheckState state)
{
    QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    // Every row of the list, also those a filter hides.
    const QModelIndex root = m_view->rootIndex();
    QAbstractItemModel *source = root.isValid() ? model : sourceModelOf(model);
    if (auto *bulk = dynamic_cast<BulkCheckable *>(source); bulk && !root.isValid()) {
        bulk->setAllCheckState(state);
        return;
    }
    QList<int> rows;
    // Counted on the source model, so rows hidden by filters are included.
    const int count = source->rowCount(root);
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.append(row);
    // Goes through setSourceRows, which leaves rows already in the requested state alone.
    setSourceRows(rows, state);
}
