#include "CommandLineArchives.h"

#include <QDir>

QStringList archivesFromCommandLine(const QStringList &arguments)
{
    const QDir current = QDir::current();
    QStringList rows;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        rows << QDir::toNativeSeparators(QDir::cleanPath(current.absoluteFilePath(argument)));
    }
    return rows;
}
