#include "ListingRun.h"

#include "AccountingEvents.h"
#include "ErrorReport.h"
#include "ListingMemory.h"
#include "PointerStates.h"
#include "ScratchFolder.h"
#include "ScratchLock.h"
#include "TreeRemover.h"
#include "TreeWalk.h"
#include "UiServices.h"
#include "cUnzip.h"

#include <QDir>
#include <cmath>

namespace {
// Sets a flag for the lifetime of the run and tells the host, also when
// something throws.
class RunningFlag {
public:
    RunningFlag(bool &flag, ListingHost &host) : m_flag(flag), m_host(host)
    {
        m_flag = true;
        m_host.runUnderWay(true);
    }
    ~RunningFlag()
    {
        m_flag = false;
        m_host.runUnderWay(false);
    }

private:
    bool &m_flag;
    ListingHost &m_host;
};
} // namespace

void ListingHost::scratchFolderShared(const QString &notice)
{
    qWarning("Quillfern: %s", qPrintable(notice));
}

ListingRun::ListingRun(ListingHost &host, cUnzip &unzip) : m_host(host), m_unzip(unzip) {}

void ListingRun::PushButton2_Click()
{
    // A nested run would remove the folder the outer run is walking.
    if (m_running)
        return;
    ErrorReport rep(m_host.dialogParent(), QStringLiteral("Form1.PushButton2_Click"));

    bool empty = false;
    rep.run(100, [&] { empty = m_host.archiveCount() == 0; });
    if (empty)
        return;
    RunningFlag running(m_running, m_host);
    m_stop.clear();
    m_abandoned = false;
    m_skipped = 0;
    m_refusalShown = false;
    m_accounts.clear();
    m_host.accountsCleared();

    rep.run(102, [&] { m_host.setPointer(Pointer::Hourglass); });
    const QString shared = sharedScratchNotice();
    if (!shared.isEmpty())
        m_host.scratchFolderShared(shared);
    // The scratch folder is this run's alone until its last archive is done:
    // another window or quillfern-list waits here instead of removing our
    // files. Released when the run ends, however it ends.
    ScratchLock scratchLock(scratchFolderPath());
    const auto sayWaiting = [&] { m_host.waitingForScratchFolder(scratchFolderPath()); };
    bool refused = false;
    rep.run(104, [&] {
        try {
            scratchLock.acquire(sayWaiting);
        } catch (const RuntimeError &) {
            refused = true;
            throw;
        }
    });
    // A lock file that is not ours is said (above) and leaves the folder
    // alone: no stale tree is removed, no folder made.
    bool stale = false;
    if (!refused)
        rep.run(104, [&] { stale = DirectoryExists(scratchFolderPath()); });
    if (stale && scratchLock.isHeld())
        rep.run(106, [&] { KillFolder(scratchFolderPath(), m_host.dialogParent()); });
    else if (!refused && !stale)
        rep.run(108, [&] { createScratchFolder(scratchFolderPath()); });
    // A TEMP folder that does not exist has no room for the lock; the first
    // extraction would create it, so it is created now and the lock taken.
    // (One we may not write in stays without, and so does the run.)
    if (!refused && !scratchLock.isHeld())
        rep.run(108, [&] {
            if (!scratchLock.acquire(sayWaiting, ScratchLock::MissingFolder::Create))
                throw RuntimeError(QStringLiteral("The lock file %1 cannot be made: its folder "
                                                  "cannot be written in")
                                       .arg(scratchLock.path()));
        });
    rep.run(110, [&] { m_host.clearResults(); });

    int n = 0;
    rep.run(112, [&] { n = m_host.archiveCount(); });
    // Without the lock another run may be removing the folder's files, so
    // nothing is extracted, walked or removed there.
    if (scratchLock.isHeld())
        listArchives(rep, n);
    else
        accountUnusableScratch(n);
    // The folder is gone; a run waiting for it need not wait for the box.
    scratchLock.release();

    // A window that closed under the run shows nothing more. A run the user
    // stopped says so, so that it is not taken for a finished one.
    const QString closing = m_stop.requested() ? QStringLiteral("Stopped.") : QStringLiteral("Done.");
    if (!m_abandoned)
        rep.run(148, [&] {
            ui().messageBox(m_host.dialogParent(), closing, MsgStyle::OkOnly, QString());
        });
    rep.run(150, [&] { m_host.setPointer(Pointer::Default); });
    rep.run(152, [&] { m_host.setProgress(0); });
}

void ListingRun::requestStop()
{
    if (m_running)
        m_stop.request();
}

void ListingRun::abandon()
{
    if (!m_running)
        return;
    m_abandoned = true;
    m_stop.request();
}

void ListingRun::listArchives(ErrorReport &rep, int n)
{
    m_host.stoppable(true);
    {
        // Every tree is gone before the lock goes, also after a failure.
        TreeRemover remover;
        m_remover = &remover;
        remover.sweepLeftovers(scratchFolderPath());
        for (int i = 1; i <= n; ++i) {
            if (m_stop.requested())
                accountNotReached(i);
            else
                listArchive(rep, i);
        }
        // Nothing read ahead outlives the run.
        m_unzip.setNextZipFile(QString());
        m_remover = nullptr;
        remover.finish(m_host.dialogParent());
    }
    m_host.stoppable(false);
}

void ListingRun::accountUnusableScratch(int n)
{
    for (int i = 1; i <= n; ++i) {
        ArchiveAccount said(i <= m_host.archiveCount() ? m_host.archiveAt(i - 1) : QString());
        said.setNotListed(QStringLiteral("the scratch folder could not be used"));
        ++m_skipped;
        account(i, said);
    }
}

void ListingRun::accountNotReached(int i)
{
    // Rows can be removed while the run lets messages through.
    ArchiveAccount said(i <= m_host.archiveCount() ? m_host.archiveAt(i - 1) : QString());
    said.setNotListed(QStringLiteral("the run was stopped"));
    account(i, said);
}

void ListingRun::listArchive(ErrorReport &rep, int i)
{
    rep.run(114, [&] { m_host.setPointer(Pointer::Hourglass); });
    rep.run(116, [&] { showProgress(i); });
    QString label;
    if (!setUpArchiveObject(rep, i, label))
        return;
    if (recalled(i, label))
        return;
    ArchiveAccount said(label);
    if (!scratchFolderReady(rep)) {
        said.setNotListed(QStringLiteral("the scratch folder could not be used"));
        account(i, said);
        return;
    }
    hintNextArchive(i);
    // What the extraction wrote, with each file's size and time: the walk
    // need not ask the file system for them.
    WrittenFiles written;
    const bool remember = m_memory && !label.isEmpty();
    const bool details = m_host.wantsFileDetails() || remember;
    rep.run(140, [&] {
        AccountedCall call(m_unzip, said, details ? &written : nullptr);
        m_unzip.Unzip();
    });
    // An empty path never reaches the library, so its last result is another
    // archive's.
    if (label.isEmpty())
        said.setNotListed(QStringLiteral("its row is empty"));
    else
        said.setResult(m_unzip.lastResult());
    QVector<FoundFile> files;
    walkExtractedTree(rep, said, details, written, remember ? &files : nullptr);
    if (remember && worthRemembering(said))
        m_memory->remember(label, settingsAt(i), files, said);
    account(i, said);
    // Removed on the remover's thread while the next archive extracts; when
    // it cannot be moved aside, here and now.
    rep.run(144, [&] {
        if (DirectoryExists(scratchFolderPath()) && !(m_remover && m_remover->retire(scratchFolderPath())))
            KillFolder(scratchFolderPath(), m_host.dialogParent());
    });
}

void ListingRun::hintNextArchive(int i)
{
    // Archive i + 1 is read and checked on another core while archive i is
    // extracted. Only a hint: the library uses what it read only when that
    // very file is extracted next, unchanged.
    if (i < m_host.archiveCount()) {
        const QString next = m_host.archiveAt(i);
        if (!next.isEmpty())
            m_unzip.setNextZipFile(next);
    }
}

void ListingRun::showProgress(int i)
{
    const int count = m_host.archiveCount();
    if (count == 0)
        throw RuntimeError(QStringLiteral("Division by zero"));
    // Rounded to the nearest, halves to even: 1 of 8 gives 12.
    const double value = std::nearbyint(double(i) / double(count) * 100.0);
    if (value < 0 || value > 100)
        throw RuntimeError(QStringLiteral("Invalid property value"));
    m_host.setProgress(int(value));
}

bool ListingRun::setUpArchiveObject(ErrorReport &rep, int i, QString &label)
{
    auto archiveText = [&] {
        // Rows can be removed while the run lets messages through.
        if (i > m_host.archiveCount())
            throw RuntimeError(QStringLiteral("Index out of bounds"));
        return m_host.archiveAt(i - 1);
    };
    // A row that has gone has nothing to list under; the previous archive's
    // settings must not be extracted again in its name.
    if (!rep.run(118, [&] { label = archiveText(); }))
        return false;
    if (!rep.run(132, [&] { m_unzip.setZipFile(archiveText()); }))
        return false;
    rep.run(134, [&] { m_unzip.setUnzipFolder(scratchFolderPath() + QDir::separator()); });
    rep.run(136, [&] { m_unzip.setUseFolderNames(true); });
    rep.run(138, [&] { m_unzip.setOverwriteExisting(true); });
    // Only which files extract matters here, and the folder goes at once:
    // every entry is read and checked, nothing is stored.
    m_unzip.setStoreNothing(true);
    m_unzip.setNamesEncoding(m_host.namesEncodingAt(i - 1));
    m_unzip.setNestedDepth(m_host.nestedDepth());
    return true;
}

bool ListingRun::scratchFolderReady(ErrorReport &rep)
{
    // Nothing is extracted into, walked or removed from a scratch folder
    // that is not ours, not a folder, or still holds an earlier archive's
    // files. Said once per run; later archives are skipped quietly.
    try {
        prepareScratchFolder(scratchFolderPath());
        return true;
    } catch (const RuntimeError &e) {
        ++m_skipped;
        if (!m_refusalShown) {
            m_refusalShown = true;
            rep.run(140, [&] { throw e; });
        }
    }
    return false;
}

namespace {
// Ends a walk from inside its callback without counting as a failure.
struct WalkCut {};
} // namespace

bool ListingRun::worthRemembering(const ArchiveAccount &said)
{
    // A listing cut short, or one that lost entries to this machine (a full
    // disk, a file that could not be written, a scratch folder or a read
    // that failed) says nothing lasting about the archive: it is listed
    // again next time.
    using Kind = UnzipOutcome::Kind;
    return !said.stopped() && said.lossCount(ArchiveAccount::Loss::DiskFull) == 0
           && said.lossCount(ArchiveAccount::Loss::NotWritten) == 0
           && said.outcomeCount(Kind::TargetUnusable) == 0 && said.outcomeCount(Kind::Unreadable) == 0
           && said.outcomeCount(Kind::CannotOpen) == 0;
}

bool ListingRun::recalled(int i, const QString &label)
{
    if (!m_memory || label.isEmpty())
        return false;
    ArchiveAccount said(label);
    int files = 0;
    const bool kept = m_memory->recall(
        label, settingsAt(i),
        [&](const FoundFile &file) {
            ++files;
            m_host.appendFound(file);
        },
        said);
    if (!kept)
        return false;
    said.setFilesListed(files);
    account(i, said);
    return true;
}

ListingSettings ListingRun::settingsAt(int i)
{
    return ListingSettings{m_host.namesEncodingAt(i - 1), m_host.nestedDepth()};
}

void ListingRun::walkExtractedTree(ErrorReport &rep, ArchiveAccount &said, bool details,
                                   const WrittenFiles &written, QVector<FoundFile> *kept)
{
    // A stop that came while this archive was extracted has already cut the
    // extraction short: what it left is listed whole. One that comes while
    // the tree is walked ends the walk at the next file.
    const bool extractionStopped = said.stopped();
    const QString label = said.archive();
    bool cut = false;
    int files = 0;
    int tilde = 0;
    rep.run(142, [&] {
        if (!isOwnFolder(scratchFolderPath()))
            return;
        try {
            ListExtractedFiles(
                scratchFolderPath(), label,
                [&](const FoundFile &file) {
                    if (m_stop.requested() && !extractionStopped)
                        throw WalkCut();
                    ++files;
                    if (written.hasInnerFolders()) {
                        FoundFile nested = file;
                        written.splitInside(nested);
                        if (kept)
                            kept->append(nested);
                        m_host.appendFound(nested);
                        return;
                    }
                    if (kept)
                        kept->append(file);
                    m_host.appendFound(file);
                },
                &tilde, details, &written);
        } catch (const WalkCut &) {
            cut = true;
        }
    });
    said.setFilesListed(files);
    said.setTildeFilesNotListed(tilde);
    if (cut)
        said.setStopped();
}

void ListingRun::account(int i, const ArchiveAccount &account)
{
    if (m_accounts.size() < i)
        m_accounts.resize(i);
    m_accounts[i - 1] = account;
    m_host.archiveAccounted(i - 1, account);
}
