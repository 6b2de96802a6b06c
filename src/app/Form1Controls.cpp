// Form1's controls: made, connected, given their menus and laid out
// as the window has them. What each control does is routed in Form1.cpp.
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
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace {
// Builds the bold Arial font used throughout the window: 9 points for the window and both lists,
// 11.25 for the buttons, a fractional size that setPointSizeF keeps.
QFont arialBold(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Sets up a flat, one-level tree view to act as a list: no root decoration, nothing expands, rows
// are all one height, and focus and selection cover the whole row.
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
    // With the last section not stretched, this scroll bar appears once the column is dragged past
    // the list's right edge.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows change only through the model (appended or removed by code), never by typing into a
    // row.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}
} // namespace

// The order matters: the models exist before their views, and the tick actions and archive marks
// exist before anything that adds to their menus. createStopListing and createCatalogueActions
// both need those menus, and connectControls needs the buttons. m_listingRun is made only in
// Form_Load, so each run-under-way lambda checks it for null first.
void Form1::createControls()
{
    setFont(arialBold(9));
    // Without auto-fill, the white Window colour set below would not be painted behind the
    // controls.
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
    // The archive list selects one row at a time, so "Show Its Files" and removal act on a single
    // archive. In the results list, several rows can be selected, but removeSelectedRow removes
    // only the current row or the first selected one.
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tickActions = new TickActions(ListView2);
    m_marks = new ArchiveMarks(ListView1);
    // The finder passes this test on to its find bar, which leaves Esc to the Stop Listing action
    // while a run is under way.
    m_finder = new ResultsFinder(ListView2, m_results, m_tickActions,
                                 [this] { return m_listingRun && m_listingRun->isRunning(); });
    // Adds "Show Its Files" to the archive list's menu. It opens the find bar on the selected
    // archive's path followed by "/".
    m_finder->offerArchiveFiles(ListView1, m_marks->menu());
    m_namesEncoding = new NamesEncodingMenu(ListView1, ResultsModel::NamesEncodingRole, m_marks->menu(),
                                            [this] { return m_listingRun && m_listingRun->isRunning(); });
    m_nestedDepth = new NestedDepthMenu(m_marks->menu(), [this] { return m_listingRun && m_listingRun->isRunning(); });
    createStopListing();
    createCatalogueActions();
    // Each dropped path is appended as its own row. During a run, refusedDuringRun and runUnderWay
    // turn drops away.
    installArchiveDrop(ListView1, [this](const QString &path) { appendArchive(path); });
    createButtons();
    connectControls();
}

void Form1::createButtons()
{
    // Gives each button the object name it is known by, along with the larger bold font.
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFont(arialBold(11.25));
        return b;
    };
    PushButton6 = button("PushButton6", QStringLiteral("Save Results As Text File"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // QProgressBar leaves its value unchanged when asked for one outside 0 to 100.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    PushButton3 = button("PushButton3", QStringLiteral("Copy Results To Clipboard"));
    PushButton1 = button("PushButton1", QStringLiteral("Add Zip File(s)"));
    PushButton4 = button("PushButton4", QStringLiteral("Add All Zip Files In Folder"));
    PushButton2 = button("PushButton2", QStringLiteral("Start Listing Contents"));
    PushButton5 = button("PushButton5", QStringLiteral("Clear List"));
    // Both PushButton5 and PushButton7 read "Clear List". Button 5 sits under the archive list and
    // goes to ArchiveRows; button 7 sits under the results and goes to ResultsList.
    PushButton7 = button("PushButton7", QStringLiteral("Clear List"));
    PushButton8 = button("PushButton8", QStringLiteral("Load Sample/Example Zips"));
    PushButton9 = button("PushButton9", QStringLiteral("Help"));

    // Tab order as designed.
    QWidget *order[] = {ListView1, ListView2, PushButton6, ProgressBar1, PushButton3,
                        PushButton1, PushButton4, PushButton2, PushButton5, PushButton7,
                        PushButton8, PushButton9};
    // Links each widget to the next: 12 widgets give 11 calls, from ListView1 to PushButton9.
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

    // The rule's constructor also watches the window itself. The lists ask for the default pointer
    // and the buttons for the custom hand, whose icon Form_Load may load later. ProgressBar1 is
    // never watched, so moving over it changes nothing.
    m_pointer = new PointerRule(this);
    m_pointer->watchForDefault(ListView1);
    m_pointer->watchForDefault(ListView2);
    for (QPushButton *b : {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5,
                           PushButton6, PushButton7, PushButton8, PushButton9})
        m_pointer->watchForCustom(b);

    // Delete and double-click remove the selected row of either list.
    for (QTreeView *view : {ListView1, ListView2}) {
        // Delete arrives at the view, but double-clicks arrive at its viewport, so both need the
        // filter. Form1::eventFilter refuses both while a run is under way.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

void Form1::createStopListing()
{
    // The action is added to the window, so Esc works anywhere in it without the menu being open.
    // It stays disabled until the run calls stoppable(true).
    m_stopListing = new QAction(QStringLiteral("Stop Listing"), this);
    m_stopListing->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopListing->setShortcutContext(Qt::WindowShortcut);
    m_stopListing->setEnabled(false);
    addAction(m_stopListing);
    // The same action object goes into the results menu, so enabling it once shows in both places.
    m_tickActions->menu()->addSeparator();
    m_tickActions->menu()->addAction(m_stopListing);
    connect(m_stopListing, &QAction::triggered, this, [this] {
        if (m_listingRun)
            m_listingRun->requestStop();
    });
}

void Form1::createCatalogueActions()
{
    // Made here so that Form_Load can hand it to the listing run through setMemory. The
    // catalogue's path is asked for through the lambda each time it is needed.
    m_recording = std::make_unique<CatalogueRecording>([] { return catalogueFile(); }, this);
    m_findInAll = new QAction(QStringLiteral("Find in All Listings..."), this);
    m_findInAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    m_findInAll->setShortcutContext(Qt::WindowShortcut);
    addAction(m_findInAll);
    connect(m_findInAll, &QAction::triggered, this, &Form1::showFindAll);
    m_reuse = new QAction(QStringLiteral("Reuse Listings of Unchanged Archives"), this);
    m_reuse->setCheckable(true);
    // Starts from the recording's own setting; every toggle after that writes back to it.
    m_reuse->setChecked(m_recording->reuse());
    connect(m_reuse, &QAction::toggled, this, [this](bool on) { m_recording->setReuse(on); });
    m_forgetAll = new QAction(QStringLiteral("Forget All Listings"), this);
    connect(m_forgetAll, &QAction::triggered, this, &Form1::forgetAllListings);

    // The archive list's menu is the archive marks' menu. "Find in All Listings..." goes into both
    // menus as one action with one shortcut.
    QMenu *archives = m_marks->menu();
    archives->addSeparator();
    archives->addAction(m_findInAll);
    archives->addAction(m_reuse);
    archives->addAction(m_forgetAll);
    m_tickActions->menu()->addSeparator();
    m_tickActions->menu()->addAction(m_findInAll);
}

void Form1::createHandlers()
{
    // The handlers keep the window as their host, so they are made after its controls exist.
    WindowHost &host = *this;
    m_archiveRows = std::make_unique<ArchiveRows>(host);
    m_folderScan = std::make_unique<FolderScan>(host);
    m_samples = std::make_unique<SampleArchives>(host);
    m_resultsList = std::make_unique<ResultsList>(host);
    m_export = std::make_unique<ResultsExport>(host);
    m_vendorLinks = std::make_unique<VendorLinks>(host);
}

// The window has a fixed size in twips. The archive list is at the top, then two rows of archive
// buttons, a full-width start button, the results list, the export buttons, the clear and help
// buttons, and the progress bar at the bottom. ResultsFinder::openBar shrinks ListView2 from this
// geometry and closeBar restores it.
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
