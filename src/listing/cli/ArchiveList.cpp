#include "ArchiveList.h"

#include "AddFolder.h"
#include "DirectorySearch.h"

#include <QDir>
#include <QFileInfo>

namespace {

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
        const QFileInfo info(path);
        const QString absolute = QDir::toNativeSeparators(info.absoluteFilePath());
        if (!info.isDir()) {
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
