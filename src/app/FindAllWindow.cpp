/*
 * Builds the find-in-all-listings dialog around a CatalogueSearch model that reads the catalogue
 * named by the given function and is owned by the dialog. Typing re-runs the model's search and
 * Enter runs searchAll. Each model reset refreshes the status line from the model, and each tick
 * change re-evaluates the buttons. Copy and Save pass the model to the list export helpers inside
 * an ErrorReport. Add passes the ticked rows' archives to the caller's function, but only while
 * adding is allowed.
 */
#include "FindAllWindow.h"

#include "CatalogueSearch.h"
#include "ErrorReport.h"
#include "ExportHandlers.h"
#include "ListExport.h"
#include "TickActions.h"
#include "UiServices.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

FindAllWindow::FindAllWindow(QWidget *parent, std::function<QString()> catalogueFile,
                             std::function<void(const QStringList &archives)> addArchives)
    : QDialog(parent), m_rows(new CatalogueSearch(std::move(catalogueFile), this)),
      m_addArchives(std::move(addArchives))
{
    setWindowTitle(QStringLiteral("Find in All Listings"));
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Name or part of a path; * and ? as wildcards"));
    m_field->setClearButtonEnabled(true);
    m_view = new QTreeView(this);
    m_view->setModel(m_rows);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setStretchLastSection(false);
    m_view->setColumnWidth(CatalogueSearch::FileColumn, 420);
    m_ticks = new TickActions(m_view);
    m_status = new QLabel(this);
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_add = new QPushButton(QStringLiteral("Add Their Archives to the List"), this);
    // None of the buttons is auto-default, so Enter in the search field does not also press one of
    // them.
    for (QPushButton *b : {m_copy, m_save, m_add})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_save);
    buttons->addWidget(m_add);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_field);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(760, 460);

    connect(m_field, &QLineEdit::textChanged, m_rows, &CatalogueSearch::search);
    // Enter: every row, however long that takes.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_rows->searchAll(m_field->text()); });
    // The status is read from the model whenever it resets, so it follows both search and
    // searchAll.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FindAllWindow::searched);
    connect(m_rows, &CatalogueSearch::ticksChanged, this, &FindAllWindow::updateButtons);
    connect(m_copy, &QPushButton::clicked, this, &FindAllWindow::copy);
    connect(m_save, &QPushButton::clicked, this, &FindAllWindow::save);
    connect(m_add, &QPushButton::clicked, this, &FindAllWindow::add);
    // Starts the buttons in step with the model's current ticks rather than in their default
    // enabled state.
    updateButtons();
}

void FindAllWindow::setAddingAllowed(bool allowed)
{
    m_addingAllowed = allowed;
    // Re-evaluated at once, so the Add button follows the allowance even when no tick changes.
    updateButtons();
}

void FindAllWindow::refresh()
{
    m_rows->refresh();
}

void FindAllWindow::searched()
{
    m_status->setText(m_rows->status());
}

void FindAllWindow::updateButtons()
{
    // Copy and Save need at least one ticked row; Add also needs adding to be allowed.
    const bool ticked = m_rows->tickedCount() > 0;
    m_copy->setEnabled(ticked);
    m_save->setEnabled(ticked);
    m_add->setEnabled(ticked && m_addingAllowed);
}

void FindAllWindow::copy()
{
    ErrorReport rep(this, QStringLiteral("FindAllWindow.copy"));
    rep.run(100, [&] { CopyListToClipboard(*m_rows); });
    // The confirmation is a separate step of the same report and comes after the clipboard copy.
    rep.run(102, [&] { ui().messageBox(this, copiedMessageText(), MsgStyle::OkOnly, QString()); });
}

void FindAllWindow::save()
{
    ErrorReport rep(this, QStringLiteral("FindAllWindow.save"));
    QString path;
    rep.run(100, [&] { path = ui().saveFileName(this, QStringLiteral("Save"), QLatin1String(kSaveFilter)); });
    // An empty path from the file dialog means nothing is written.
    if (!path.isEmpty())
        rep.run(102, [&] { SaveListToTextFile(*m_rows, path); });
}

void FindAllWindow::add()
{
    // Checked again here, beside the button's enabled state, so nothing is added while adding is
    // refused.
    if (m_addingAllowed)
        m_addArchives(m_rows->tickedArchives());
}
