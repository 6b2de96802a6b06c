#pragma once
// "Start Listing Contents": every archive of the archive list is extracted
// into the scratch folder, the extracted tree is walked into result rows,
// and the folder is removed again.

#include <QString>

class QWidget;
class ErrorReport;
class cUnzip;

// What the run needs from the window that owns it.
class ListingHost {
public:
    virtual ~ListingHost() = default;
    // Rows of the archive list; read afresh each time (the list may change
    // while a run lets window messages through).
    virtual int archiveCount() = 0;
    // Text of archive row index (0-based); may throw RuntimeError.
    virtual QString archiveAt(int index) = 0;
    virtual void clearResults() = 0;
    virtual void appendResult(const QString &row) = 0;
    // 0 default, 11 hourglass.
    virtual void setPointer(int state) = 0;
    // 0 to 100.
    virtual void setProgress(int value) = 0;
    // Owner of the boxes the run shows.
    virtual QWidget *dialogParent() = 0;
};

class ListingRun {
public:
    ListingRun(ListingHost &host, cUnzip &unzip);

    // The handler body of Form1.PushButton2_Click, guarded by the shared
    // error report. Runs to completion; a click while a run is under way
    // (through the messages the walk lets through) starts nothing.
    void PushButton2_Click();

    bool isRunning() const { return m_running; }
    // Archives of the latest run that were not extracted because the scratch
    // folder could not be used (someone else's, not a folder, not emptied).
    int skippedArchives() const { return m_skipped; }

private:
    void listArchive(ErrorReport &rep, int i);

    ListingHost &m_host;
    cUnzip &m_unzip;
    bool m_running = false;
    bool m_refusalShown = false;
    int m_skipped = 0;
};
