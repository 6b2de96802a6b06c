#pragma once
// "Find in All Listings...": a window of its own over every listing the
// catalogue keeps. The text typed answers at once (the find bar's rules);
// the rows found can be ticked, copied and saved in the main window's text
// forms, and their archives added to the archive list.

#include <QDialog>
#include <functional>

class CatalogueSearch;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TickActions;

class FindAllWindow : public QDialog {
    Q_OBJECT
public:
    // `catalogueFile` names the catalogue; `addArchives` appends archives to
    // the archive list.
    FindAllWindow(QWidget *parent, std::function<QString()> catalogueFile,
                  std::function<void(const QStringList &archives)> addArchives);

    // Adding archives is refused while a listing run is under way.
    void setAddingAllowed(bool allowed);
    // The catalogue changed (a run recorded, or it was emptied).
    void refresh();

    CatalogueSearch *rows() const { return m_rows; }
    QLineEdit *field() const { return m_field; }
    QTreeView *view() const { return m_view; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *addButton() const { return m_add; }

private:
    void searched();
    void updateButtons();
    void copy();
    void save();
    void add();

    CatalogueSearch *m_rows;
    std::function<void(const QStringList &)> m_addArchives;
    QLineEdit *m_field;
    QTreeView *m_view;
    TickActions *m_ticks;
    QLabel *m_status;
    QPushButton *m_copy;
    QPushButton *m_save;
    QPushButton *m_add;
    bool m_addingAllowed = true;
};
