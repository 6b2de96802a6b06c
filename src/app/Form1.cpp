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
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace {
QFont arialBold(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QTreeView *makeList(QWidget *parent, ResultsModel *model, const QString &tooltip)
{
    auto *view = new QTreeView(parent);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setToolTip(tooltip);
    view->setFont(arialBold(9));
    // The single column can be dragged wider than the list to read long paths.
    view->header()->setStretchLastSection(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}
} // namespace

Form1::Form1(QWidget *parent) : QWidget(parent)
{
    createControls();
    layOutControls();
    createHandlers();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    setFont(arialBold(9));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_archives = new ResultsModel(QStringLiteral("Zip File(s)"), false, this);
    m_results = new ResultsModel(QStringLiteral("File(s)"), true, this);
    ListView1 = makeList(this, m_archives,
        QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                       "Move bar to right and out of window to reveal full names."));
    ListView2 = makeList(this, m_results,
        QStringLiteral("Move bar to right and out of window to reveal full names."));
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tickActions = new TickActions(ListView2);
    m_marks = new ArchiveMarks(ListView1);
    m_finder = new ResultsFinder(ListView2, m_results, m_tickActions,
                                 [this] { return m_listingRun && m_listingRun->isRunning(); });
    m_finder->offerArchiveFiles(ListView1, m_marks->menu());
    m_namesEncoding = new NamesEncodingMenu(ListView1, ResultsModel::NamesEncodingRole, m_marks->menu(),
                                            [this] { return m_listingRun && m_listingRun->isRunning(); });
    m_nestedDepth = new NestedDepthMenu(m_marks->menu(), [this] { return m_listingRun && m_listingRun->isRunning(); });
    createStopListing();
    createCatalogueActions();
    installArchiveDrop(ListView1, [this](const QString &path) { appendArchive(path); });
    createButtons();
    connectControls();
}

void Form1::createButtons()
{
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFont(arialBold(11.25));
        return b;
    };
    PushButton6 = button("PushButton6", QStringLiteral("Save Results As Text File"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    PushButton3 = button("PushButton3", QStringLiteral("Copy Results To Clipboard"));
    PushButton1 = button("PushButton1", QStringLiteral("Add Zip File(s)"));
    PushButton4 = button("PushButton4", QStringLiteral("Add All Zip Files In Folder"));
    PushButton2 = button("PushButton2", QStringLiteral("Start Listing Contents"));
    PushButton5 = button("PushButton5", QStringLiteral("Clear List"));
    PushButton7 = button("PushButton7", QStringLiteral("Clear List"));
    PushButton8 = button("PushButton8", QStringLiteral("Load Sample/Example Zips"));
    PushButton9 = button("PushButton9", QStringLiteral("Help"));

    // Tab order as designed.
    QWidget *order[] = {ListView1, ListView2, PushButton6, ProgressBar1, PushButton3,
                        PushButton1, PushButton4, PushButton2, PushButton5, PushButton7,
                        PushButton8, PushButton9};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void Form1::connectControls()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(PushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(PushButton9, &QPushButton::clicked, this, &Form1::PushButton9_Click);

    m_pointer = new PointerRule(this);
    m_pointer->watchForDefault(ListView1);
    m_pointer->watchForDefault(ListView2);
    for (QPushButton *b : {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5,
                           PushButton6, PushButton7, PushButton8, PushButton9})
        m_pointer->watchForCustom(b);

    // Delete and double-click remove the selected row of either list.
    for (QTreeView *view : {ListView1, ListView2}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

void Form1::createStopListing()
{
    m_stopListing = new QAction(QStringLiteral("Stop Listing"), this);
    m_stopListing->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopListing->setShortcutContext(Qt::WindowShortcut);
    m_stopListing->setEnabled(false);
    addAction(m_stopListing);
    m_tickActions->menu()->addSeparator();
    m_tickActions->menu()->addAction(m_stopListing);
    connect(m_stopListing, &QAction::triggered, this, [this] {
        if (m_listingRun)
            m_listingRun->requestStop();
    });
}

void Form1::createCatalogueActions()
{
    m_recording = std::make_unique<CatalogueRecording>([] { return catalogueFile(); }, this);
    m_findInAll = new QAction(QStringLiteral("Find in All Listings..."), this);
    m_findInAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    m_findInAll->setShortcutContext(Qt::WindowShortcut);
    addAction(m_findInAll);
    connect(m_findInAll, &QAction::triggered, this, &Form1::showFindAll);
    m_reuse = new QAction(QStringLiteral("Reuse Listings of Unchanged Archives"), this);
    m_reuse->setCheckable(true);
    m_reuse->setChecked(m_recording->reuse());
    connect(m_reuse, &QAction::toggled, this, [this](bool on) { m_recording->setReuse(on); });
    m_forgetAll = new QAction(QStringLiteral("Forget All Listings"), this);
    connect(m_forgetAll, &QAction::triggered, this, &Form1::forgetAllListings);

    QMenu *archives = m_marks->menu();
    archives->addSeparator();
    archives->addAction(m_findInAll);
    archives->addAction(m_reuse);
    archives->addAction(m_forgetAll);
    m_tickActions->menu()->addSeparator();
    m_tickActions->menu()->addAction(m_findInAll);
}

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

void Form1::createHandlers()
{
    WindowHost &host = *this;
    m_archiveRows = std::make_unique<ArchiveRows>(host);
    m_folderScan = std::make_unique<FolderScan>(host);
    m_samples = std::make_unique<SampleArchives>(host);
    m_resultsList = std::make_unique<ResultsList>(host);
    m_export = std::make_unique<ResultsExport>(host);
    m_vendorLinks = std::make_unique<VendorLinks>(host);
}

void Form1::layOutControls()
{
    setFixedSize(twips(8040), twips(8205));
    ListView1->setGeometry(twips(120), twips(120), twips(7800), twips(1875));
    ListView2->setGeometry(twips(120), twips(3630), twips(7800), twips(2925));
    PushButton6->setGeometry(twips(120), twips(6660), twips(3840), twips(405));
    ProgressBar1->setGeometry(twips(120), twips(7680), twips(7800), twips(405));
    PushButton3->setGeometry(twips(4080), twips(6660), twips(3840), twips(405));
    PushButton1->setGeometry(twips(120), twips(2100), twips(3840), twips(405));
    PushButton4->setGeometry(twips(4080), twips(2100), twips(3840), twips(405));
    PushButton2->setGeometry(twips(120), twips(3120), twips(7800), twips(405));
    PushButton5->setGeometry(twips(120), twips(2610), twips(3840), twips(405));
    PushButton7->setGeometry(twips(120), twips(7170), twips(3840), twips(405));
    PushButton8->setGeometry(twips(4080), twips(2610), twips(3840), twips(405));
    PushButton9->setGeometry(twips(4080), twips(7170), twips(3840), twips(405));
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
