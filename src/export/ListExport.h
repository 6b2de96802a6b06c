#pragma once
// Puts a list's ticked rows on the clipboard or in a text file. Failures are
// thrown as RuntimeError for the caller's error report.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

// The clipboard form of the ticked rows goes to the clipboard; a list
// without rows leaves the clipboard alone.
void CopyListToClipboard(const QAbstractItemModel &list);

// Writes the file form of the ticked rows to `path`, replacing the file only
// once everything has been written.
void SaveListToTextFile(const QAbstractItemModel &list, const QString &path);

// The file form of every row, under one header, without any window (for the
// command-line lister).
void saveRowsAsTextFile(const QStringList &rows, const QString &header, const QString &path);

// The bytes of a saved text: UTF-8 without a byte-order mark on POSIX, the
// ANSI code page on Windows.
QByteArray textFileBytes(const QString &text);

// Writes `bytes` to `path` through a temporary file beside it: on failure
// the old file stays as it was.
void writeFileReplacing(const QString &path, const QByteArray &bytes);
