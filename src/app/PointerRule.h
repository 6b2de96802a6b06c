#pragma once
// The main window's mouse pointer, one of the states of PointerStates.h:
// the default, the hourglass or the custom hand. Mouse moves over the
// window and its lists ask for the default, over the push buttons for the
// hand; neither replaces the hourglass that a long operation set.

#include "PointerStates.h"

#include <QCursor>
#include <QObject>
#include <QSet>

class QWidget;

class PointerRule : public QObject {
    Q_OBJECT
public:
    explicit PointerRule(QWidget *window);

    int state() const { return m_state; }
    void set(int state);
    // The icon shown by the custom state; an arrow until one is loaded.
    void setMouseIcon(const QCursor &cursor)
    {
        m_icon = cursor;
        m_hasIcon = true;
        m_applied = false;
    }
    bool hasMouseIcon() const { return m_hasIcon; }

    // Widgets whose mouse moves ask for the default or the custom pointer.
    void watchForDefault(QWidget *widget);
    void watchForCustom(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget, QSet<QObject *> &set);

    QWidget *m_window;
    int m_state = Pointer::Default;
    bool m_applied = false;  // the cursor of m_state is set on the window
    QCursor m_icon{Qt::ArrowCursor};
    bool m_hasIcon = false;
    QSet<QObject *> m_default;
    QSet<QObject *> m_custom;
};
