#pragma once
// The walk over one extracted archive: every file below the scratch folder
// becomes one result row reading archive label + path inside the archive.

#include <QString>
#include <functional>

// Walks `folder` (the scratch folder, no trailing separator) breadth-first:
// the files lying directly in it first, then those of each first-level
// folder, and so on; within a folder in the order of the directory listing.
// Files whose names begin with "~" are skipped at every depth. Each row is
// `label` followed by the file's path below `folder` and goes to `appendRow`
// as soon as it is found. A missing folder gives no rows. Throws
// RuntimeError on failure; the rows handed on so far stay.
void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const QString &row)> &appendRow);

// The row for `path`, found below `folder`: the leading `folder` replaced by
// `label`. Only the leading prefix is replaced, so a label or an inner path
// that contains the scratch path again stays as it is.
QString resultRowText(const QString &path, const QString &folder, const QString &label);
