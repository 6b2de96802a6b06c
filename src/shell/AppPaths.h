#pragma once
#include <QString>

// The program's own folder, where its optional files lie (Splash/, Samples/,
// HAND-M.CUR, x/o.cjs) and where the unzip32 library is loaded from.
QString programFolder();
// Tests point the program at a folder of their own; "" restores the default.
void setProgramFolderForTesting(const QString &folder);
// folder + "/" + name, with a doubled separator after a root repaired
// ("//x" -> "/x" on POSIX, ":\\" -> ":\" on Windows).
QString joinPath(const QString &folder, const QString &name);
// The window's catalogue of past listings, in the user's data folder
// (QStandardPaths::AppDataLocation). Tests point it at a file of their own;
// "" restores the default.
QString catalogueFile();
void setCatalogueFileForTesting(const QString &path);
