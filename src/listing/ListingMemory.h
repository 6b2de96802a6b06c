#pragma once
// What a listing run remembers of the archives it listed, and gives back
// for an archive that has not changed since. The run knows nothing of where
// it is kept.

#include "TreeWalk.h"

#include <QString>
#include <QVector>
#include <functional>

class ArchiveAccount;

class ListingMemory {
public:
    virtual ~ListingMemory() = default;

    // Archive `archive` is next, its names read as `namesEncoding` ("" or
    // "auto": found out). When its last listing still holds (the same file,
    // unchanged, listed with the same settings), each of its files goes to
    // `appendFile` in the order it was listed, `account` becomes its
    // account, and the answer is true: the run does not extract it.
    // Otherwise (or when the memory is told to list everything again)
    // nothing is handed on and the answer is false; what the archive is now
    // is taken for the listing that follows.
    virtual bool recall(const QString &archive, const QString &namesEncoding,
                        const std::function<void(const FoundFile &file)> &appendFile,
                        ArchiveAccount &account) = 0;
    // Archive `archive` was listed whole (not stopped) and gave `files`, in
    // this order, and `account`: kept at once, before the next archive.
    virtual void remember(const QString &archive, const QString &namesEncoding,
                          const QVector<FoundFile> &files, const ArchiveAccount &account) = 0;
};
