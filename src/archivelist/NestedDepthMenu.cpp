/*
 * Builds the submenu: Off (0), a separator, then 1 to kMaxDepth, all checkable in one exclusive
 * group. The depth starts from the user's settings, and each accepted choice is written back at
 * once. update runs on construction and before the parent menu shows; it disables the submenu
 * during a run and checks the entry equal to m_depth.
 */
#include "NestedDepthMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

namespace {

const char kKey[] = "NestedDepth";

QSettings userSettings()
{
    return QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern"));
}

} // namespace

NestedDepthMenu::NestedDepthMenu(QMenu *menu, std::function<bool()> runUnderWay)
    : QObject(menu), m_runUnderWay(std::move(runUnderWay)),
      m_menu(menu->addMenu(QStringLiteral("List Inside Archives Within Archives"))),
      m_group(new QActionGroup(this))
{
    const int kept = userSettings().value(QLatin1String(kKey), 0).toInt();
    // A stored value outside 0..kMaxDepth falls back to Off, so 9 gives 0. So does a value that is
    // not a number, since toInt gives 0.
    m_depth = kept >= 0 && kept <= kMaxDepth ? kept : 0;
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        QAction *action = m_menu->addAction(depth == 0 ? QStringLiteral("Off") : QString::number(depth));
        action->setCheckable(true);
        action->setData(depth);
        m_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, depth] { choose(depth); });
        if (depth == 0)
            m_menu->addSeparator();
    }
    connect(menu, &QMenu::aboutToShow, this, &NestedDepthMenu::update);
    update();
}

void NestedDepthMenu::update()
{
    m_menu->menuAction()->setEnabled(!(m_runUnderWay && m_runUnderWay()));
    for (QAction *action : m_group->actions())
        action->setChecked(action->data().toInt() == m_depth);
}

void NestedDepthMenu::choose(int depth)
{
    // Refused during a run. update moves the check back to the kept depth, because the group has
    // already checked the clicked entry.
    if (m_runUnderWay && m_runUnderWay()) {
        update();
        return;
    }
    m_depth = depth;
    userSettings().setValue(QLatin1String(kKey), depth);
    update();
}
