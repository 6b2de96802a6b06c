#include "CommandLineArchives.h"

#include "ArchiveDrop.h"

#include <QDir>
#include <QFileInfo>

QStringList archivesFromCommandLine(const QStringList &arguments)
{
    const QDir current = QDir::current();
    QStringList rows;
    const AppendRow append = [&rows](const QString &row) { rows << row; };
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        const QString path = QDir::toNativeSeparators(QDir::cleanPath(current.absoluteFilePath(argument)));
        // A folder ("Open with" on a folder) is scanned as a dropped one.
        if (QFileInfo(path).isDir())
            appendDroppedPaths({path}, append);
        else
            rows << path;
    }
    return rows;
}
