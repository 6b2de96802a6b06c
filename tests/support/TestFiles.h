#pragma once
// Files and folders the tests make and look at, and the shared corpus of
// real archives beside the repository.

#include <QFile>
#include <QString>
#include <QStringList>

namespace testfiles {

// Creates path (and its folders) holding one byte, with `perms`; a failure
// fails the calling test.
void touch(const QString &path, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner);

// The whole of a file, or "<missing>" when it cannot be read.
QByteArray readAll(const QString &path);

// Writes bytes to path, replacing it; false when that failed.
bool writeFile(const QString &path, const QByteArray &bytes);

// Every file below root, relative, "/" separated, sorted (symbolic links
// included, never followed).
QStringList filesBelow(const QString &root);

// Symbolic links anywhere below root, as full paths.
QStringList linksBelow(const QString &root);

// The corpus folder (../shared/corpus) joined with `relative`, or an empty
// string when the corpus is not beside the repository.
QString corpusPath(const QString &relative = {});

} // namespace testfiles

// Declares `var` as the corpus path of `relative`, or skips the test with a
// message that says where the corpus was looked for.
#define QF_CORPUS_PATH(var, relative)                                                  \
    const QString var = testfiles::corpusPath(relative);                               \
    if (var.isEmpty())                                                                 \
    QSKIP("the shared corpus is not beside the repository (../shared/corpus)")

// Skips the test when the corpus is not there.
#define QF_REQUIRE_CORPUS()                                                            \
    if (testfiles::corpusPath().isEmpty())                                             \
    QSKIP("the shared corpus is not beside the repository (../shared/corpus)")
