/*
 * Lets tests create, read and list files and locate the shared corpus. Listings walk the tree with
 * QDirIterator and include hidden entries. The corpus root comes from QF_CORPUS_DIR, which is
 * fixed at build time.
 */
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

namespace testfiles {

void touch(const QString &path, QFile::Permissions perms)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY and QCOMPARE return from this helper only; the test is marked failed, but the caller
    // carries on.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write("x"), qint64(1));
    f.close();
    // Permissions are set after the byte is written, so read-only files can be made too.
    QVERIFY(f.setPermissions(perms));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    // System lets broken symbolic links count as well; each path comes back relative to root, and
    // the list is sorted.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(QDir(root).relativeFilePath(it.filePath()));
    }
    files.sort();
    return files;
}

QStringList linksBelow(const QString &root)
{
    QStringList links;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            links.append(it.filePath());
    }
    return links;
}

QString corpusPath(const QString &relative)
{
    const QString root = QDir::cleanPath(QStringLiteral(QF_CORPUS_DIR));
    // The corpus counts as present only when its public-expected.tsv exists; otherwise the empty
    // result lets callers skip.
    if (!QFileInfo(root + QStringLiteral("/public-expected.tsv")).isFile())
        return {};
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

} // namespace testfiles
