#include "TreeWalk.h"

#include "AddFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

QString resultRowText(const QString &path, const QString &folder, const QString &label)
{
    if (path.startsWith(folder))
        return label + path.mid(folder.size());
    return path;
}

void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const QString &row)> &appendRow)
{
    forEachFileBreadthFirst(folder + QDir::separator(), QStringLiteral("*.*"), [&](const QString &path) {
        appendRow(resultRowText(path, folder, label));
    });
}

void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const FoundFile &file)> &appendFile, bool withDetails)
{
    forEachFileBreadthFirst(folder + QDir::separator(), QStringLiteral("*.*"), [&](const QString &path) {
        FoundFile file;
        file.row = resultRowText(path, folder, label);
        file.inner = QDir::fromNativeSeparators(path.mid(folder.size() + 1));
        struct stat st;
        if (withDetails && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
            file.size = qint64(st.st_size);
            file.modified = qint64(st.st_mtime);
        }
        appendFile(file);
    });
}
