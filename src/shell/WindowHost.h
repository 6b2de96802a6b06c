#pragma once
// What the handlers of the main window's buttons need from the window that
// owns them: each subsystem's handler object is built with the window as
// its host and does its work through it, so the handlers know no widget
// but the owner of their boxes, and run the same under another host (the
// command-line lister, a test).

#include <QString>

class QAbstractItemModel;
class QWidget;

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Owner of the boxes and dialogs a handler shows (null: none).
    virtual QWidget *dialogParent() = 0;
    // Pointer::Default or Pointer::Hourglass.
    virtual void setPointer(int state) = 0;
    // The progress bar, 0 to 100.
    virtual void setProgress(int value) = 0;
    // Removes every row of the results list.
    virtual void clearResults() = 0;

    // The archive list: one row appended, every row removed. A host without
    // one refuses with a RuntimeError, which the handler reports.
    virtual void appendArchive(const QString &path);
    virtual void clearArchives();
    // The results list as the export reads it; null when there is none.
    virtual const QAbstractItemModel *resultsForExport() { return nullptr; }
};
