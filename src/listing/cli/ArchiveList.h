#pragma once
// The archives quillfern-list lists, from the paths it was given.

#include <QString>
#include <QStringList>

// A file is one archive under its absolute path; a folder gives its files
// and those of all its subfolders as the folder scan does, only those
// ending in one of `extensions` when there are any (each "EXT" taken as the
// scan takes its one extension, the pattern "*.EXT"). A file that matches
// several extensions is listed once.
QStringList archiveList(const QStringList &paths, const QStringList &extensions);
