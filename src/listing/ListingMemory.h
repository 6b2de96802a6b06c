#pragma once
// What a listing run remembers of the archives it listed, and gives back
// for an archive that has not changed since. The run knows nothing of where
// it is kept.

#include "TreeWalk.h"

#include <QString>
#include <QVector>
#include <functional>

class ArchiveAccount;

// The settings that shape an archive's rows: a listing made with others
// gives other rows.
struct ListingSettings {
    QString namesEncoding;  // "" or "auto": found out
    int nestedDepth = 0;    // levels of archives within archives listed
};

class ListingMemory {
public:
    virtual ~ListingMemory() = default;

    // Archive `archive` is next, to be listed with `settings`. When its last
    // listing still holds (the same file, unchanged, listed with the same
    // settings), each of its files goes to `appendFile` in the order it was
    // listed, `account` becomes its account, and the answer is true: the
    // run does not extract it.
    // Otherwise (or when the memory is told to list everything again)
    // nothing is handed on and the answer is false; what the archive is now
    // is taken for the listing that follows.
    virtual bool recall(const QString &archive, const ListingSettings &settings,
                        const std::function<void(const FoundFile &file)> &appendFile,
                        ArchiveAccount &account) = 0;
    // Archive `archive` was listed whole (not stopped) with `settings` and
    // gave `files`, in this order (those inside inner archives with their
    // chain), and `account`: kept at once, before the next archive.
    virtual void remember(const QString &archive, const ListingSettings &settings,
                          const QVector<FoundFile> &files, const ArchiveAccount &account) = 0;
};
