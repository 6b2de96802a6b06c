#include "Form1.h"

#include "AppPaths.h"
#include "ArchiveDrop.h"
#include "ArchiveMarks.h"
#include "ArchiveRows.h"
#include "CatalogueRecording.h"
#include "Appearance.h"
#include "ExportHandlers.h"
#include "FindAllWindow.h"
#include "FolderScan.h"
#include "NamesEncodingMenu.h"
#include "NestedDepthMenu.h"
#include "PointerRule.h"
#include "ResultsFinder.h"
#include "ResultsHeader.h"
#include "ResultsList.h"
#include "ResultsModel.h"
#include "ResultsUnzipEvents.h"
#include "SampleArchives.h"
#include "SourceIndex.h"
#include "Splash.h"
#include "TickActions.h"
#include "UiServices.h"
#include "VendorLinks.h"
#include "WindowHelpers.h"
#include "cUnzip.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

Form1::Form1(QWidget *parent) : QWidget(parent)
{
    createControls();
    layOutControls();
    createHandlers();
}

Form1::~Form1() = default;

FindAllWindow *Form1::findAllWindow() const
{
    return m_findAll;
}

void Form1::showFindAll()
{
    if (!m_findAll) {
        m_findAll = new FindAllWindow(this, [] { return catalogueFile(); }, [this](const QStringList &paths) {
            if (!m_runUnderWay)
                appendArchives(paths);
        });
        m_findAll->setAddingAllowed(!m_runUnderWay);
    }
    m_findAll->show();
    m_findAll->raise();
    m_findAll->activateWindow();
    m_findAll->field()->setFocus(Qt::ShortcutFocusReason);
}

void Form1::forgetAllListings()
{
    // Nothing of it can be had back.
    if (ui().messageBox(this, QStringLiteral("Forget every listing kept of past runs?"),
                        MsgStyle::YesNo | MsgStyle::Exclamation, QString())
        != MsgAnswer::Yes)
        return;
    if (m_recording->forgetAll() && m_findAll)
        m_findAll->refresh();
}

void Form1::Form_Load()
{
    ApplySkin(this);
    CenterForm(this);
    loadHandCursor();
    MaybeOpenHomePage();
    // The splash stays loaded, hidden, until the program ends.
    m_splash = std::make_unique<Splash>();
    m_splash->SplashShow();
    setWindowTitle(QStringLiteral("Quillfern"));
    setWindowIcon(QIcon(QStringLiteral(":/quillfern.png")));
    ListView1->setColumnWidth(0, twips(7000));
    // Its detail columns, while shown, fit the list instead.
    m_finder->header()->setDesignedWidth(twips(7000));
    m_cUnzip = std::make_unique<cUnzip>();
    ListingHost &host = *this;
    m_listingRun = std::make_unique<ListingRun>(host, *m_cUnzip);
    m_listingRun->setMemory(m_recording.get());
    m_unzipEvents = std::make_unique<ResultsUnzipEvents>(&m_listingRun->stopRequest());
    m_cUnzip->setEvents(m_unzipEvents.get());
}

void Form1::loadHandCursor()
{
    const QString path = joinPath(programFolder(), QStringLiteral("HAND-M.CUR"));
    if (!FileExists(path))
        return;
    bool ok = false;
    const QCursor cursor = loadCursorFile(path, &ok);
    // A file that is there but is no cursor is ignored: the arrow stays.
    if (ok)
        m_pointer->setMouseIcon(cursor);
}

int Form1::mousePointer() const { return m_pointer->state(); }
void Form1::setMousePointer(int state) { m_pointer->set(state); }

void Form1::appendArchive(const QString &path) { m_archives->appendRow(path); }

void Form1::appendArchives(const QStringList &paths)
{
    for (const QString &path : paths)
        appendArchive(path);
}

void Form1::PushButton1_Click() { m_archiveRows->PushButton1_Click(); }
void Form1::PushButton2_Click() { if (m_listingRun) m_listingRun->PushButton2_Click(); }
void Form1::PushButton3_Click() { m_export->PushButton3_Click(); }
void Form1::PushButton4_Click() { m_folderScan->PushButton4_Click(); }
void Form1::PushButton5_Click() { m_archiveRows->PushButton5_Click(); }
void Form1::PushButton6_Click() { m_export->PushButton6_Click(); }
void Form1::PushButton7_Click() { m_resultsList->PushButton7_Click(); }
void Form1::PushButton8_Click() { m_samples->PushButton8_Click(); }
void Form1::PushButton9_Click() { m_vendorLinks->PushButton9_Click(); }

void Form1::removeSelectedRow(QTreeView *view, ResultsModel *model)
{
    // Silent: with no selected row nothing happens and nothing is shown.
    const QModelIndex current = view->currentIndex();
    int row = -1;
    if (current.isValid() && view->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        row = sourceIndex(current).row();
    else if (const QModelIndexList rows = view->selectionModel()->selectedRows(); !rows.isEmpty())
        row = sourceIndex(rows.first()).row();
    if (row >= 0 && row < model->rowCount())
        model->removeRowAt(row);
}

bool Form1::refusedDuringRun(QObject *watched, QEvent *event) const
{
    if (!m_runUnderWay)
        return false;
    // The run reads the archive list by position and fills the results
    // list: removing a row under it, or adding archives, would pull the
    // rows out from under it. A drop is refused as it is with no files.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (watched == ListView1->viewport()) {
            event->ignore();
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        return watched == ListView1->viewport() || watched == ListView2->viewport();
    case QEvent::KeyPress:
        return (watched == ListView1 || watched == ListView2)
               && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete;
    default:
        return false;
    }
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (refusedDuringRun(watched, event))
        return true;
    for (QTreeView *view : {ListView1, ListView2}) {
        ResultsModel *model = view == ListView1 ? m_archives : m_results;
        if (watched == view && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            removeSelectedRow(view, model);
            return true;
        }
        if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            removeSelectedRow(view, model);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing is never refused: release the archive object, let pending
    // events through twice, then end the program with every other window.
    // A run under way (this close came through the messages it lets
    // through) still uses the object: it stops at its next entry, and the
    // object goes with the window.
    if (m_listingRun && m_listingRun->isRunning()) {
        m_listingRun->abandon();
    } else {
        m_listingRun.reset();
        m_cUnzip.reset();
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    event->accept();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void Form1::clearArchives() { m_archives->clear(); }
const QAbstractItemModel *Form1::resultsForExport() { return m_finder->exportModel(); }
int Form1::archiveCount() { return m_archives->rowCount(); }
QString Form1::archiveAt(int index) { return m_archives->rowText(index); }
QString Form1::namesEncodingAt(int index)
{
    return m_archives->index(index, 0).data(ResultsModel::NamesEncodingRole).toString();
}
int Form1::nestedDepth() { return m_nestedDepth->depth(); }
void Form1::clearResults() { m_results->clear(); }
void Form1::appendResult(const QString &row) { m_results->appendRow(row); }
void Form1::appendFound(const FoundFile &file) { m_results->appendFound(file); }
void Form1::setPointer(int state) { setMousePointer(state); }
void Form1::accountsCleared()
{
    m_marks->clear();
    m_recording->runStarts();
}
void Form1::archiveAccounted(int row, const ArchiveAccount &account)
{
    m_marks->record(row, !account.complete(), account.report());
}
void Form1::stoppable(bool bState) { m_stopListing->setEnabled(bState); }

QList<QPushButton *> Form1::listChangingButtons() const
{
    return {PushButton1, PushButton2, PushButton4, PushButton5, PushButton7, PushButton8};
}

void Form1::runUnderWay(bool bState)
{
    // Copy, Save, Help, the find bar and the header's columns stay usable;
    // the window can always be closed (closing stops the run).
    m_runUnderWay = bState;
    for (QPushButton *button : listChangingButtons())
        button->setEnabled(!bState);
    // The drag shows the refusal before anything is dropped.
    ListView1->viewport()->setAcceptDrops(!bState);
    // The catalogue is being written to: it is not emptied under the run.
    m_forgetAll->setEnabled(!bState);
    if (m_findAll) {
        m_findAll->setAddingAllowed(!bState);
        // What the run recorded is found from now on.
        if (!bState)
            m_findAll->refresh();
    }
}

void Form1::setProgress(int value)
{
    // The bar repaints at once on every new value; a run of thousands of
    // archives would otherwise spend its time painting the same value again.
    if (ProgressBar1->value() != value)
        ProgressBar1->setValue(value);
}
