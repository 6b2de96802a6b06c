/*
 * Builds the "Names Encoding" submenu: Automatic, carrying an empty string, then a separator, then
 * one checkable entry per kNamesEncodings item, carrying its iconv name, all in one exclusive
 * group. Before the parent menu shows, update checks the entry that matches the selected row's
 * value under the role. Choosing an entry writes its string to the model under that role.
 */
#include "NamesEncodingMenu.h"

#include "NamesEncodings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QItemSelectionModel>
#include <QMenu>

namespace {

// Gives an invalid index when nothing is selected or there is no selection model. When several
// rows are selected, only the first counts.
QModelIndex selectedRow(const QAbstractItemView *view)
{
    const QItemSelectionModel *selection = view->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

} // namespace

NamesEncodingMenu::NamesEncodingMenu(QAbstractItemView *archives, int role, QMenu *menu,
                                     std::function<bool()> runUnderWay)
    : QObject(menu), m_archives(archives), m_role(role), m_runUnderWay(std::move(runUnderWay)),
      m_menu(menu->addMenu(QStringLiteral("Names Encoding"))), m_group(new QActionGroup(this))
{
    auto add = [this](const QString &text, const QString &encoding) {
        QAction *action = m_menu->addAction(text);
        action->setCheckable(true);
        action->setData(encoding);
        m_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, encoding] { choose(encoding); });
    };
    add(QStringLiteral("Automatic"), QString());
    m_menu->addSeparator();
    for (const NamesEncoding &e : kNamesEncodings)
        add(QString::fromLatin1(e.commonName), QString::fromLatin1(e.iconvName));
    connect(menu, &QMenu::aboutToShow, this, &NamesEncodingMenu::update);
}

void NamesEncodingMenu::update()
{
    const QModelIndex row = selectedRow(m_archives);
    // An empty runUnderWay counts as no run under way.
    m_menu->menuAction()->setEnabled(row.isValid() && !(m_runUnderWay && m_runUnderWay()));
    // An invalid row gives an empty string, so Automatic shows checked. A stored name that matches
    // no entry checks none.
    const QString current = row.data(m_role).toString();
    for (QAction *action : m_group->actions())
        action->setChecked(action->data().toString() == current);
}

void NamesEncodingMenu::choose(const QString &encoding)
{
    const QModelIndex row = selectedRow(m_archives);
    // Tested again here because a run may have started after the menu was shown.
    if (row.isValid() && !(m_runUnderWay && m_runUnderWay()))
        m_archives->model()->setData(row, encoding, m_role);
}
