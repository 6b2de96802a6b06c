#pragma once
// The directory search the folder routines are built on: one folder's
// entries read to the end in the system's order, and the wildcard match.
// Nothing is hidden and no name is altered; a symbolic link is never taken
// for a folder, so no walk ever leaves the tree it started in.

#include <QString>
#include <QVector>

enum class EntryKind {
    File,    // a regular file, or a link to one
    Folder,  // a real folder (never a link)
    Other    // links to folders, dangling links, devices, pipes, sockets
};

struct FolderEntry {
    QString name;
    EntryKind kind;
};

// Every entry of `folder` except "." and "..". A folder that cannot be read
// (missing, no access) has no entries.
QVector<FolderEntry> readFolder(const QString &folder);

// "*" any run of characters, "?" one character, letters without regard to
// case; "*.*" matches every name, also one without a dot.
bool matchesWildcard(const QString &name, const QString &pattern);
