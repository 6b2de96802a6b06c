#pragma once
// The only place that talks to the unzip32 library: the driver that turns
// one request of an archive object into one Wiz_SingleEntryUnzip call, and
// the five callbacks that hand what the library reports back to that object.
// The library is loaded with QLibrary from the program's folder at the first
// call; a missing library or entry point makes a run return -1.
// One run at a time: the module state is process-wide.

#include "unzip32.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class cUnzip;

// Runs the library for `archive`. The first includeCount names of
// includeNames (the first excludeCount of excludeNames) are passed; a count
// of 0 means every entry. The option record is copied back after the call.
// Returns the library's result code, or -1 when the library or its entry
// point is missing.
int32_t RunUnzipLibrary(cUnzip *archive, DCL &options, int32_t includeCount,
                        const QStringList &includeNames, int32_t excludeCount,
                        const QStringList &excludeNames);

// The callbacks of USERFUNCTIONS; only meaningful while RunUnzipLibrary runs.
int OnLibraryPrint(const char *text, unsigned long count);
int OnLibraryReplace(const char *name);
int OnLibraryPassword(char *buffer, int bufferSize, const char *prompt, const char *entryName);
void OnLibraryMessage(uint32_t compressedSize, uint32_t size, int16_t factor, uint16_t month,
                      uint16_t day, uint16_t year, uint16_t hour, uint16_t minute, char kind,
                      const char *path, const char *method, uint32_t crc, char encrypted);
int OnLibraryService(const char *name, unsigned long count);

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

// Text as it crosses to the library: UTF-8 on POSIX, ANSI on Windows.
QByteArray toLibraryText(const QString &text);
QString fromLibraryText(const char *text, int size);

// The library's file name in the program's folder.
QString unzipLibraryPath();
// Calls UzpVersion2; false when the library or the entry point is missing.
bool UnzipLibraryVersion(UzpVer2 &record);
// Unloads the library, so the next call loads it again from programFolder().
void resetUnzipLibraryForTesting();
