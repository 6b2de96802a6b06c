#pragma once
// "Names Encoding" in the archive list's context menu: how the names of the
// selected archive's entries written without the UTF-8 flag are read,
// "Automatic" (found out from the archive) or one encoding by its common
// name. The choice is the row's own, kept in the model under a role of its
// own (an iconv name, "" for automatic), and is used from the next run on;
// during a run it cannot be changed.

#include <QObject>
#include <functional>

class QAbstractItemView;
class QActionGroup;
class QMenu;

class NamesEncodingMenu : public QObject {
    Q_OBJECT
public:
    // Adds the submenu to `menu`, for the row selected in `archives`, whose
    // model keeps the choice under `role`.
    NamesEncodingMenu(QAbstractItemView *archives, int role, QMenu *menu, std::function<bool()> runUnderWay);

    QMenu *menu() const { return m_menu; }

private:
    void update();
    void choose(const QString &encoding);

    QAbstractItemView *m_archives;
    int m_role;
    std::function<bool()> m_runUnderWay;
    QMenu *m_menu;
    QActionGroup *m_group;
};
