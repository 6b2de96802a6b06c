#pragma once
// The main window: a thin owner of the controls that routes every event to
// the code that owns it (archive list, listing run, export, start-up).

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ListingRun.h"

class ArchiveMarks;
class CatalogueRecording;
class FindAllWindow;
class ArchiveRows;
class FolderScan;
class QAction;
class QTreeView;
class QPushButton;
class QProgressBar;
class PointerRule;
class ResultsExport;
class ResultsFinder;
class NamesEncodingMenu;
class NestedDepthMenu;
class ResultsList;
class ResultsModel;
class ResultsUnzipEvents;
class SampleArchives;
class TickActions;
class VendorLinks;
class cUnzip;
class Splash;

class Form1 : public QWidget, private ListingHost {
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up, before the window is first shown.
    void Form_Load();
    // Appends archive-list rows as every adding route does (the command line).
    void appendArchives(const QStringList &paths);

    QTreeView *ListView1 = nullptr;   // archives to list
    QTreeView *ListView2 = nullptr;   // files found, with check boxes
    QPushButton *PushButton1 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QPushButton *PushButton4 = nullptr;
    QPushButton *PushButton5 = nullptr;
    QPushButton *PushButton6 = nullptr;
    QPushButton *PushButton7 = nullptr;
    QPushButton *PushButton8 = nullptr;
    QPushButton *PushButton9 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    ResultsModel *archives() const { return m_archives; }
    ResultsModel *results() const { return m_results; }
    cUnzip *archiveObject() const { return m_cUnzip.get(); }
    int mousePointer() const;
    void setMousePointer(int state);
    PointerRule *pointerRule() const { return m_pointer; }
    ArchiveMarks *archiveMarks() const { return m_marks; }
    NamesEncodingMenu *namesEncodingMenu() const { return m_namesEncoding; }
    NestedDepthMenu *nestedDepthMenu() const { return m_nestedDepth; }
    // The find bar, the detail columns and their sorting of the results list.
    ResultsFinder *resultsFinder() const { return m_finder; }
    // Esc, and "Stop Listing" in the results list's menu: enabled while a
    // listing run can be stopped.
    QAction *stopListingAction() const { return m_stopListing; }
    // The buttons that change either list, disabled while a run is under way.
    QList<QPushButton *> listChangingButtons() const;

    // The catalogue of past listings: "Find in All Listings..." (Ctrl+Shift+F,
    // in both lists' menus), and in the archive list's menu "Reuse Listings
    // of Unchanged Archives" and "Forget All Listings".
    QAction *findInAllAction() const { return m_findInAll; }
    QAction *reuseAction() const { return m_reuse; }
    QAction *forgetAllAction() const { return m_forgetAll; }
    CatalogueRecording *recording() const { return m_recording.get(); }
    // Null until first opened.
    FindAllWindow *findAllWindow() const;
    void showFindAll();
    void forgetAllListings();

public slots:
    // Each hands the click to the subsystem that owns the button.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton8_Click();
    void PushButton9_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createButtons();
    void connectControls();
    void createStopListing();
    void createCatalogueActions();
    void createHandlers();
    void layOutControls();
    void removeSelectedRow(QTreeView *view, ResultsModel *model);
    void loadHandCursor();

    // WindowHost, ListingHost
    void appendArchive(const QString &path) override;
    void clearArchives() override;
    const QAbstractItemModel *resultsForExport() override;
    int archiveCount() override;
    QString archiveAt(int index) override;
    QString namesEncodingAt(int index) override;
    int nestedDepth() override;
    void clearResults() override;
    void appendResult(const QString &row) override;
    void appendFound(const FoundFile &file) override;
    void setPointer(int state) override;
    void setProgress(int value) override;
    QWidget *dialogParent() override { return this; }
    void accountsCleared() override;
    void archiveAccounted(int row, const ArchiveAccount &account) override;
    void stoppable(bool bState) override;
    void runUnderWay(bool bState) override;
    bool refusedDuringRun(QObject *watched, QEvent *event) const;

    ResultsModel *m_archives = nullptr;
    ResultsModel *m_results = nullptr;
    PointerRule *m_pointer = nullptr;
    TickActions *m_tickActions = nullptr;
    ArchiveMarks *m_marks = nullptr;
    ResultsFinder *m_finder = nullptr;
    NamesEncodingMenu *m_namesEncoding = nullptr;
    NestedDepthMenu *m_nestedDepth = nullptr;
    QAction *m_stopListing = nullptr;
    QAction *m_findInAll = nullptr;
    QAction *m_reuse = nullptr;
    QAction *m_forgetAll = nullptr;
    std::unique_ptr<CatalogueRecording> m_recording;
    QPointer<FindAllWindow> m_findAll;
    // A listing run is under way: what would change either list is refused.
    bool m_runUnderWay = false;
    std::unique_ptr<Splash> m_splash;
    std::unique_ptr<ResultsUnzipEvents> m_unzipEvents;
    std::unique_ptr<cUnzip> m_cUnzip;
    std::unique_ptr<ListingRun> m_listingRun;
    // The handlers of the buttons, with this window as their host.
    std::unique_ptr<ArchiveRows> m_archiveRows;
    std::unique_ptr<FolderScan> m_folderScan;
    std::unique_ptr<SampleArchives> m_samples;
    std::unique_ptr<ResultsList> m_resultsList;
    std::unique_ptr<ResultsExport> m_export;
    std::unique_ptr<VendorLinks> m_vendorLinks;
};
