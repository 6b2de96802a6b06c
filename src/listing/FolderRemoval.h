#pragma once
// Removing a folder tree without ever following a link: the ground under
// the scratch folder's routines (ScratchFolder.h), which are what the rest
// of the program calls.

#include <QByteArray>
#include <QString>

namespace folderremoval {

// Removes the folder with all it holds, read-only files and nested folders
// included; a link in its place is removed as a link, and a folder of
// another user is never walked. Nothing happens when nothing is there.
// Goes on after a failure so that whatever can be removed is removed, then
// throws RuntimeError with the first failure.
void deleteFolder(const QString &path);

#ifdef Q_OS_UNIX
// Throws RuntimeError in the words of the error report for `error` at `path`.
[[noreturn]] void throwErrno(int error, const QByteArray &path);
#endif

} // namespace folderremoval
