#pragma once
// The scratch folder every archive is extracted into, and its removal.
// It is private to the user: created with owner-only access, and a path
// that is a symbolic link or belongs to someone else is never extracted
// into, walked or followed (a link in its place is removed as a link).

#include <QString>

class QWidget;

// The value of TEMP when set and not empty, else the user's own
// "quillfern" cache folder, else (that cannot be used) the system's
// temporary folder. Read afresh from the environment at every call.
QString scratchParentFolder();
// What to tell the user when the scratch folder lies in the shared temporary
// folder only because the cache folder cannot be used (why, and where it
// lies instead); empty when it does not.
QString sharedScratchNotice();
// scratchParentFolder() + separator + "tempUnzip", no trailing separator.
QString scratchFolderPath();

// True when the path names an existing folder (or a link to one). Never fails.
bool DirectoryExists(const QString &sPath);

// Removes the folder with everything in it, read-only files and nested
// folders included; a link in its place is removed as a link, and links
// inside are removed, never followed. Nothing happens when there is no
// folder. Reports its own failures ("modKillFolder.KillFolder", statements
// 100 to 104) in a box owned by `parent` and always returns.
void KillFolder(const QString &sPath, QWidget *parent = nullptr);

// What KillFolder does, without a box: throws RuntimeError with the first
// failure. Safe on any thread.
void removeFolderTree(const QString &path);

// Creates the one folder level `path` with owner-only access; throws
// RuntimeError when it cannot (missing parent, something already there).
void createScratchFolder(const QString &path);

// Makes `path` ready to extract into: our own, owner-only, empty folder.
// Creates it (and a missing parent) when absent and removes a link standing
// in its place; throws RuntimeError when it cannot be made so (a folder of
// another user, a file in its place, a folder that could not be emptied).
void prepareScratchFolder(const QString &path);

// True when `path` is a real folder (not a link) owned by the user.
bool isOwnFolder(const QString &path);
