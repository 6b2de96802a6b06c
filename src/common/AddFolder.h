#pragma once
// The folder routines shared by the folder scan, drag and drop, the sample
// archives, the walk of an extracted archive and the command-line lister.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QWidget;

// The names ListFolderFiles returns: positions 1 to upperBound() hold the
// bare names in the order the directory search gave them; position 0 holds
// "". With nothing found the upper bound is 0, so a loop from 1 to the upper
// bound runs no times.
class FileNameArray {
public:
    int upperBound() const { return int(m_names.size()) - 1; }
    // 0 to upperBound(); any other index throws RuntimeError.
    const QString &at(int index) const;
    const QString &operator[](int index) const { return at(index); }

private:
    friend FileNameArray ListFolderFiles(const QString &sFolder, const QString &sPattern);
    void append(const QString &name);
    void trim();

    QVector<QString> m_names{QString()};
};

// The folder chooser with the given prompt: an absolute path, or "".
QString PickFolder(QWidget *owner, const QString &sPrompt);

// Extends `folders` (each entry ending in the separator) with every folder
// below its entries, breadth-first: the entries themselves, then all folders
// one level below them (grouped by parent in list order, each group in the
// search's order), then two levels below, and so on. Links to folders are
// never entered. Works level by level, so the depth of the tree costs no
// stack. Lets window messages through as it goes.
void CollectSubfolders(QStringList &folders);

// The files of one folder (with or without a trailing separator) whose
// names match `sPattern`.
FileNameArray ListFolderFiles(const QString &sFolder, const QString &sPattern);

// For each folder of the list (each ending in the separator), in order: the
// files matching `sPattern` whose names do not begin with "~", each handed
// on as folder + separator + name (a doubled separator after a root
// repaired).
void forEachListedFile(const QStringList &folders, const QString &sPattern,
                       const std::function<void(const QString &path)> &visit);

// CollectSubfolders on {root} followed by forEachListedFile, in one pass:
// each folder is read once, its subfolders queued and its files handed on.
// Gives the same paths in the same order for a tree that does not change
// while it is walked (an extracted archive's); lets window messages through.
void forEachFileBreadthFirst(const QString &root, const QString &sPattern,
                             const std::function<void(const QString &path)> &visit);
