#pragma once
// Keeps the scratch folder to one listing run at a time. Every run removes
// the folder after each archive, so two runs sharing it (two windows, or the
// window and quillfern-list) would delete each other's files mid-walk. The
// lock is an exclusive advisory lock on "tempUnzip.lock" beside the folder,
// removed again when the run lets go. The system drops the lock when the
// process ends, however it ends, so a run that crashed never blocks the next
// one (its empty file stays until the next run lets go).

#include <QString>
#include <functional>
#include <memory>

class QLockFile;

class ScratchLock {
public:
    // Takes nothing yet: acquire() does.
    explicit ScratchLock(const QString &scratchFolder);
    // Releases the lock if held.
    ~ScratchLock();
    ScratchLock(const ScratchLock &) = delete;
    ScratchLock &operator=(const ScratchLock &) = delete;

    enum class Attempt { Taken, HeldElsewhere, NoRoom };
    enum class MissingFolder { GiveUp, Create };

    // One try without waiting. NoRoom: the lock file cannot be made where it
    // belongs (its folder does not exist, or may not be written in); no
    // scratch folder can be made there either. Throws RuntimeError when the
    // lock file is there but not one this user's runs made: a link, not a
    // file, another user's, one with another name (a hard link) or holding
    // data. Such a file is never followed, changed or removed.
    Attempt tryAcquire();

    // Takes the lock, waiting as long as another run holds it: says so once
    // through `onWait`, then tries again about every 100 ms, letting window
    // messages through in between so a window stays alive. Returns false at
    // once on NoRoom when `missing` is GiveUp; with Create a missing folder
    // is created first and false means there is still no room. Throws as
    // tryAcquire.
    bool acquire(const std::function<void()> &onWait,
                 MissingFolder missing = MissingFolder::GiveUp);

    bool isHeld() const;
    void release();

    // The lock file: the scratch folder's path followed by ".lock".
    QString path() const { return m_path; }

private:
    QString m_path;
#ifdef Q_OS_UNIX
    // One open-lock-check; `removed`: the file locked had been removed.
    Attempt lockOnce(bool &removed);
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_file;
#endif
};
