#include "ArchiveList.h"

#include "AddFolder.h"
#include "DirectorySearch.h"

#include "FileNameBytes.h"

#include <QDir>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

bool isFolder(const QString &path)
{
#ifdef Q_OS_WIN
    return QFileInfo(path).isDir();
#else
    struct stat st {};
    return ::stat(encodeFileNameBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

bool matchesAny(const QString &path, const QStringList &patterns)
{
    const QString name = path.mid(path.lastIndexOf(QDir::separator()) + 1);
    for (const QString &pattern : patterns) {
        if (matchesWildcard(name, pattern))
            return true;
    }
    return false;
}

} // namespace

QStringList archiveList(const QStringList &paths, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    QStringList archives;
    for (const QString &path : paths) {
        // Made absolute as text: Qt's file information would re-encode a
        // name that is not UTF-8 and lose its bytes.
        const QString full = QDir::isRelativePath(path) ? QDir::currentPath() + QLatin1Char('/') + path : path;
        const QString absolute = QDir::toNativeSeparators(QDir::cleanPath(full));
        if (!isFolder(absolute)) {
            archives << absolute;
            continue;
        }
        QStringList folders{absolute + QDir::separator()};
        CollectSubfolders(folders);
        // Every file once, in the order of its folder's listing, whichever
        // extension it matches.
        forEachListedFile(folders, QStringLiteral("*.*"), [&](const QString &file) {
            if (patterns.isEmpty() || matchesAny(file, patterns))
                archives << file;
        });
    }
    return archives;
}
