#pragma once
// The only place that talks to the unzip32 library: the driver that turns
// one request of an archive object into one Wiz_SingleEntryUnzip call, and
// the five callbacks that hand what the library reports back to that object.
// The library is loaded with QLibrary from the program's folder at the first
// call; a missing library or entry point makes a run return -1.
// One run at a time: the module state is process-wide.
// The driver and the callbacks work on the library's records and are
// declared in mUnzip_p.h; this is what may be asked of the module without
// them.

#include <QString>
#include <cstdint>

class cUnzip;

// Replaces every `find` in text by `put`; returns one past the 1-based
// position of the last replaced character, or 1 when nothing was replaced.
int32_t ConvertSeparators(QString &text, const QString &find, const QString &put);

// "a/b/c.txt" -> path "c.txt", folder "a/b" (native separators); a path
// without a separator keeps an empty folder. The path is cut at a NUL.
void SplitEntryPath(QString &path, QString &folder);

// The archive object of the latest run (null before the first).
cUnzip *CurrentArchive();
// Set once a password request of the current run got no usable password.
bool PasswordRefused();

// The library's file name in the program's folder.
QString unzipLibraryPath();
