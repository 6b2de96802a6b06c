#pragma once
// "Add All Zip Files In Folder": asks for an extension and a folder and
// appends every matching file of the folder and of all its subfolders.

#include <QString>
#include <functional>

class QWidget;

// The handler body of Form1.PushButton4_Click. `appendRow` adds one row to
// the archive list, `setPointer` sets the window's pointer (hourglass while
// the scan runs, default after).
void addAllZipFilesInFolder(QWidget *form, const std::function<void(const QString &)> &appendRow,
                            const std::function<void(int)> &setPointer);
