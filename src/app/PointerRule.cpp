#include "PointerRule.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QWidget>

PointerRule::PointerRule(QWidget *window) : QObject(window), m_window(window)
{
    watchForDefault(window);
}

void PointerRule::set(int state)
{
    if (state == m_state && m_applied)
        return;
    m_state = state;
    m_applied = true;
    switch (state) {
    case Pointer::Hourglass:
        m_window->setCursor(Qt::WaitCursor);
        break;
    case Pointer::Custom:
        m_window->setCursor(m_icon);
        break;
    default:
        m_window->setCursor(Qt::ArrowCursor);
        break;
    }
}

void PointerRule::watch(QWidget *widget, QSet<QObject *> &set)
{
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    set.insert(widget);
    // Item views get their mouse moves on the viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        area->viewport()->setMouseTracking(true);
        area->viewport()->installEventFilter(this);
        set.insert(area->viewport());
    }
}

void PointerRule::watchForDefault(QWidget *widget) { watch(widget, m_default); }
void PointerRule::watchForCustom(QWidget *widget) { watch(widget, m_custom); }

bool PointerRule::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && m_state != Pointer::Hourglass) {
        // A move that a child ignored reaches the window too; only a move
        // over the bare window counts as one over the window (so the
        // progress bar, which has no rule, changes nothing).
        if (watched == m_window
            && m_window->childAt(static_cast<QMouseEvent *>(event)->position().toPoint()))
            return false;
        if (m_custom.contains(watched))
            set(Pointer::Custom);
        else if (m_default.contains(watched))
            set(Pointer::Default);
    }
    return false;
}
