#pragma once
// Files and folders dropped on the archive list: a file becomes one row
// whatever its name; a folder contributes every file in it and below it,
// breadth-first, except files whose names begin with "~".

#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

class QAbstractItemView;
class QMimeData;

using AppendRow = std::function<void(const QString &)>;

// True when the data carries at least one local file (what a drop can use).
bool hasLocalFiles(const QMimeData *data);
// Appends the rows for the dropped paths, in the order delivered. A path
// that no longer exists is passed over.
void appendDroppedPaths(const QStringList &paths, const AppendRow &appendRow);
// Makes `view` take drops of local files and refuse everything else.
void installArchiveDrop(QAbstractItemView *view, const AppendRow &appendRow);
