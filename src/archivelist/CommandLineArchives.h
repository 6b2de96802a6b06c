#pragma once
// Archives named on the program's command line, as a file manager passes the
// files it opens with Quillfern.

#include <QStringList>

// One archive-list row per argument, in the order given, each the full path
// with native separators as the file dialog returns it. A relative path is
// taken from the current folder. Like every adding route, no existence,
// extension or duplicate check; only empty arguments are left out. A folder
// gives the rows a dropped folder gives: every file in it and below it,
// breadth-first, except files whose names begin with "~".
// arguments: the command line without the program's name.
QStringList archivesFromCommandLine(const QStringList &arguments);
