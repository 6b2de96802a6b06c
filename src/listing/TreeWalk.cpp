#include "TreeWalk.h"

#include "AddFolder.h"

#include <QDir>

QString resultRowText(const QString &path, const QString &folder, const QString &label)
{
    if (path.startsWith(folder))
        return label + path.mid(folder.size());
    return path;
}

void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const QString &row)> &appendRow)
{
    QStringList folders{folder + QDir::separator()};
    CollectSubfolders(folders);
    forEachListedFile(folders, QStringLiteral("*.*"), [&](const QString &path) {
        appendRow(resultRowText(path, folder, label));
    });
}
