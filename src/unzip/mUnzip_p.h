#pragma once
// The driver's side that works on the unzip32 library's records, for the
// archive object (cUnzip) and the tests: the run itself, the five callbacks
// of USERFUNCTIONS, the text conversion at the library's border and the
// loading of the library.

#include "mUnzip.h"
#include "unzip32.h"

#include <QByteArray>
#include <QStringList>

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
void OnLibraryOutcome(const UzOutcome *outcome);

// The library's outcome as the archive object raises it (pointing into the
// library's record: valid as long as that is).
UnzipOutcome toUnzipOutcome(const UzOutcome &outcome);

// Text as it crosses to the library: UTF-8 on POSIX, ANSI on Windows.
QByteArray toLibraryText(const QString &text);
QString fromLibraryText(const char *text, int size);

// Calls UzpVersion2; false when the library or the entry point is missing.
bool UnzipLibraryVersion(UzpVer2 &record);
// Wiz_CheckAhead; an empty name ends what is read ahead.
void HintNextArchive(const QString &zipFile);
// Unloads the library, so the next call loads it again from programFolder().
void resetUnzipLibraryForTesting();
