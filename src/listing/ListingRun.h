#pragma once
// "Start Listing Contents": every archive of the archive list is extracted
// into the scratch folder, the extracted tree is walked into result rows,
// and the folder is removed again.

#include "ArchiveAccount.h"
#include "RunStop.h"
#include "TreeWalk.h"
#include "WindowHost.h"

#include <QString>
#include <QVector>

class ErrorReport;
class ListingMemory;
struct ListingSettings;
class cUnzip;

// What the run needs from the window that owns it, beyond what every
// handler does (its boxes, the pointer, the progress bar, clearing the
// results list).
class ListingHost : public WindowHost {
public:
    // Rows of the archive list; read afresh each time (the list may change
    // while a run lets window messages through).
    virtual int archiveCount() = 0;
    // Text of archive row index (0-based); may throw RuntimeError.
    virtual QString archiveAt(int index) = 0;
    virtual void appendResult(const QString &row) = 0;
    // Each file whole, with its size and time; hosts that show only the
    // row take that.
    virtual void appendFound(const FoundFile &file) { appendResult(file.row); }
    // A host that never shows a file's size and time (the lister's plain
    // rows) says so, and neither is kept. The window keeps them with every
    // row: the extraction reports them for every file it writes, so the
    // walk asks the file system only for a file it did not report.
    virtual bool wantsFileDetails() { return true; }
    // Another listing holds the scratch folder at `path`; this run waits
    // for it. Said once per wait; the window just keeps its hourglass.
    virtual void waitingForScratchFolder(const QString &path) { (void)path; }
    // The scratch folder lies in the shared temporary folder because the
    // user's own cannot be used; `notice` says why and where. Said once at
    // the start of each run; by default as a warning on standard error.
    virtual void scratchFolderShared(const QString &notice);
    // A new run begins: the accounts of the previous one no longer hold.
    virtual void accountsCleared() {}
    // Archive row (0-based) of the run is done, and this is what it gave
    // and left out.
    virtual void archiveAccounted(int row, const ArchiveAccount &account)
    {
        (void)row;
        (void)account;
    }
    // From the first archive to the last the run can be stopped (true);
    // then no longer (false), before the closing box.
    virtual void stoppable(bool bState) { (void)bState; }
    // A run is under way (true) from its start to its very end, box
    // included (false), however it ends: the window refuses changes to
    // either list meanwhile.
    virtual void runUnderWay(bool bState) { (void)bState; }
    // How the names of archive row index (0-based) are read: an iconv
    // encoding name, or "" to find out from the archive.
    virtual QString namesEncodingAt(int index)
    {
        (void)index;
        return QString();
    }
    // How many levels of archives within archives are listed (0: none,
    // the inner archive is one file like any other).
    virtual int nestedDepth() { return 0; }
};

class ListingRun {
public:
    ListingRun(ListingHost &host, cUnzip &unzip);

    // The handler body of Form1.PushButton2_Click, guarded by the shared
    // error report. Runs to completion; a click while a run is under way
    // (through the messages the walk lets through) starts nothing.
    void PushButton2_Click();

    // Listings are remembered in `memory` (null: nowhere), which may give
    // back an unchanged archive's instead of extracting it again.
    void setMemory(ListingMemory *memory) { m_memory = memory; }

    bool isRunning() const { return m_running; }
    // The user asks the run under way to stop: the archive being extracted
    // stops at its next entry, the walk at its next file, and the archives
    // not reached are accounted as not listed, and the run ends with the box
    // "Stopped." instead of "Done.". Outside a run, nothing happens.
    void requestStop();
    // The window is closing under the run: stop as above, without the box.
    void abandon();
    // What the archive object's Cancel handler looks at.
    const RunStop &stopRequest() const { return m_stop; }
    // Archives of the latest run that were not extracted because the scratch
    // folder could not be used (someone else's, not a folder, not emptied,
    // or its lock could not be held).
    int skippedArchives() const { return m_skipped; }
    // What every archive of the latest run gave, by archive row (0-based).
    // A row that was gone when its turn came has an account with no archive.
    const QVector<ArchiveAccount> &accounts() const { return m_accounts; }

private:
    void listArchives(ErrorReport &rep, int n);
    void listArchive(ErrorReport &rep, int i);
    void hintNextArchive(int i);
    void showProgress(int i);
    bool setUpArchiveObject(ErrorReport &rep, int i, QString &label);
    bool scratchFolderReady(ErrorReport &rep);
    void walkExtractedTree(ErrorReport &rep, ArchiveAccount &said, bool details, const WrittenFiles &written,
                           QVector<FoundFile> *kept);
    bool recalled(int i, const QString &label);
    // What shapes archive i's rows (1-based, as the run counts).
    ListingSettings settingsAt(int i);
    static bool worthRemembering(const ArchiveAccount &said);
    void accountNotReached(int i);
    // Every archive not listed: the scratch folder's lock could not be held.
    void accountUnusableScratch(int n);
    void account(int i, const ArchiveAccount &account);

    ListingHost &m_host;
    cUnzip &m_unzip;
    bool m_running = false;
    bool m_refusalShown = false;
    bool m_abandoned = false;
    RunStop m_stop;
    int m_skipped = 0;
    QVector<ArchiveAccount> m_accounts;
    class TreeRemover *m_remover = nullptr;  // during a run
    ListingMemory *m_memory = nullptr;
};
