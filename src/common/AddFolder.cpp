/*
 * Implements the folder routines on top of readFolder and matchesWildcard. CollectSubfolders uses
 * the string list as its own queue. ListFolderFiles fills a FileNameArray whose slot 0 stays
 * empty, and forEachListedFile walks each such array from 1. forEachFileBreadthFirst merges the
 * two passes so each folder is read once. pumpEvents runs after every folder read and every entry,
 * so window messages, and the visit callbacks, run while a walk is still in progress.
 */
#include "AddFolder.h"

#include "AppPaths.h"
#include "DirectorySearch.h"
#include "ErrorReport.h"
#include "MessagePump.h"
#include "UiServices.h"

#include <QDir>

const QString &FileNameArray::at(int index) const
{
    // Bounds are the stored size, so index 0, the empty slot, is valid; upperBound() is the size
    // minus one.
    if (index < 0 || index >= m_names.size())
        throw RuntimeError(QStringLiteral("Subscript out of range"));
    return m_names.at(index);
}

void FileNameArray::append(const QString &name) { m_names.append(name); }

// Gives back the capacity left over from the appends.
void FileNameArray::trim() { m_names.squeeze(); }

QString PickFolder(QWidget *owner, const QString &sPrompt)
{
    return ui().pickFolder(owner, sPrompt);
}

void CollectSubfolders(QStringList &folders)
{
    const QChar sep = QDir::separator();
    // The list itself is the queue: entries appended while it is read are
    // read in their turn, which gives the level-by-level order.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // Copied rather than referenced, since appending below may move the list's storage.
        const QString parent = folders.at(i);
        const QVector<FolderEntry> entries = readFolder(parent);
        pumpEvents();
        for (const FolderEntry &entry : entries) {
            pumpEvents();
            // Only real folders are queued, because links to folders come back as Other. Each
            // child keeps the trailing separator, e.g. "/data/" and "logs" give "/data/logs/".
            if (entry.kind == EntryKind::Folder)
                folders.append(parent + entry.name + sep);
        }
    }
}

FileNameArray ListFolderFiles(const QString &sFolder, const QString &sPattern)
{
    QString folder = sFolder;
    // Both the native separator and '/' count as already present, so "/tmp" becomes "/tmp/" and
    // "/tmp/" is left alone.
    if (!folder.endsWith(QDir::separator()) && !folder.endsWith(QLatin1Char('/')))
        folder += QDir::separator();
    FileNameArray names;
    for (const FolderEntry &entry : readFolder(folder)) {
        if (entry.kind == EntryKind::File && matchesWildcard(entry.name, sPattern))
            names.append(entry.name);
    }
    names.trim();
    return names;
}

void forEachListedFile(const QStringList &folders, const QString &sPattern,
                       const std::function<void(const QString &path)> &visit)
{
    for (const QString &entry : folders) {
        // Entries must end in the separator; dropping that last character gives "/data/logs/" →
        // "/data/logs", and joinPath puts one back.
        const QString folder = entry.left(entry.size() - 1);
        const FileNameArray names = ListFolderFiles(folder, sPattern);
        // Starts at 1 because slot 0 always holds the empty name.
        for (int j = 1; j <= names.upperBound(); ++j) {
            const QString &name = names[j];
            if (!name.startsWith(QLatin1Char('~')))
                visit(joinPath(folder, name));
        }
    }
}

void forEachFileBreadthFirst(const QString &root, const QString &sPattern,
                             const std::function<void(const QString &path)> &visit)
{
    const QChar sep = QDir::separator();
    QStringList folders{root};
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString entry = folders.at(i);  // a copy: appending may move the list
        const QString folder = entry.left(entry.size() - 1);
        // The folder is read by the entry with its separator, while files are joined to the folder
        // without it.
        const QVector<FolderEntry> entries = readFolder(entry);
        pumpEvents();
        // Messages go through while folders are read, as CollectSubfolders
        // lets them; the files are handed on without a pause between them.
        for (const FolderEntry &e : entries) {
            pumpEvents();
            if (e.kind == EntryKind::Folder)
                folders.append(entry + e.name + sep);
        }
        // Files are handed on only after this folder's subfolders are queued; the queue order and
        // the pattern and "~" filters match the two separate passes.
        for (const FolderEntry &e : entries) {
            if (e.kind == EntryKind::File && matchesWildcard(e.name, sPattern) && !e.name.startsWith(QLatin1Char('~')))
                visit(joinPath(folder, e.name));
        }
    }
}
