/*
 * Gives the program's folder and the catalogue file path. Each comes from an override set here for
 * tests when that override is non-empty, else from Qt's application folder or the user's data
 * location.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString g_override;
QString g_catalogueOverride;
}

QString programFolder()
{
    if (!g_override.isEmpty())
        return g_override;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolderForTesting(const QString &folder)
{
    g_override = folder;
}

QString joinPath(const QString &folder, const QString &name)
{
    const QChar sep = QDir::separator();
    QString joined = folder + sep + name;
#ifdef Q_OS_WIN
    // A drive root already ends in a backslash, so "C:\" plus "x" gives "C:\\x"; this folds the
    // pair back to one.
    joined.replace(QStringLiteral(":\\\\"), QStringLiteral(":\\"));
#else
    if (joined.startsWith(QStringLiteral("//")))
        joined.remove(0, 1);
#endif
    return joined;
}

QString catalogueFile()
{
    if (!g_catalogueOverride.isEmpty())
        return g_catalogueOverride;
    return joinPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                    QStringLiteral("catalogue.sqlite"));
}

void setCatalogueFileForTesting(const QString &path)
{
    g_catalogueOverride = path;
}
