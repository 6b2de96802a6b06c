#pragma once
// "List Inside Archives Within Archives" in the archive list's context menu:
// "Off" (the default: an inner archive is one file like any other) or how
// many levels of archives inside archives the next runs list, 1 to 8. The
// choice holds for every archive and is remembered in the user's settings;
// during a run it cannot be changed.

#include <QObject>
#include <functional>

class QActionGroup;
class QMenu;

class NestedDepthMenu : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxDepth = 8;

    NestedDepthMenu(QMenu *menu, std::function<bool()> runUnderWay);

    QMenu *menu() const { return m_menu; }
    // 0: off.
    int depth() const { return m_depth; }

private:
    void update();
    void choose(int depth);

    std::function<bool()> m_runUnderWay;
    QMenu *m_menu;
    QActionGroup *m_group;
    int m_depth = 0;
};
