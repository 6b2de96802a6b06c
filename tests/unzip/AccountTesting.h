/*
 * AccountHost serves archive paths from its `archives` list and records each account a run
 * reports, with its row, in two parallel lists; accountsCleared empties both and counts how many
 * times it was called. Its other display calls do nothing. CountingEvents counts progress and
 * password events, then hands each to the window's own handler, so counting changes no behaviour.
 * AccountRun pairs the two in the listing fixture.
 */
#pragma once
// What the tests of archives' accounts share: a host that keeps every
// account a run gives, the window's handlers counting what reaches them,
// and the sample archives.

#include "TestFiles.h"
#include "FakeUi.h"
#include "ListingRun.h"
#include "ResultsUnzipEvents.h"
#include "ScratchFolder.h"
#include "ListingRunFixture.h"
#include "ZipBuilder.h"
#include "cUnzip.h"
#include "unzip32.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

class AccountHost : public ListingHost {
public:
    QStringList archives;
    // Kept in step with `accounts`: entry i of each comes from the same archiveAccounted call.
    QList<int> accountedRows;
    QList<ArchiveAccount> accounts;
    // Counts calls only; the lists themselves are emptied each time.
    int cleared = 0;

    int archiveCount() override { return int(archives.size()); }
    QString archiveAt(int index) override { return archives.at(index); }
    void clearResults() override {}
    void appendResult(const QString &) override {}
    void setPointer(int) override {}
    void setProgress(int) override {}
    QWidget *dialogParent() override { return nullptr; }
    void accountsCleared() override
    {
        ++cleared;
        accountedRows.clear();
        accounts.clear();
    }
    void archiveAccounted(int row, const ArchiveAccount &account) override
    {
        accountedRows << row;
        accounts << account;
    }
};

// The window's handlers, counting what reaches them.
class CountingEvents : public ResultsUnzipEvents {
public:
    int progress = 0, passwords = 0;
    // The base handler is called after counting, so its answer reaches the caller unchanged.
    void Progress(int32_t lCount, const QString &sMsg) override
    {
        ++progress;
        ResultsUnzipEvents::Progress(lCount, sMsg);
    }
    void PasswordRequest(QString &sPassword, bool &bCancel) override
    {
        ++passwords;
        ResultsUnzipEvents::PasswordRequest(sPassword, bCancel);
    }
};

inline const QString kSamples = QStringLiteral(QF_SOURCE_DIR "/data/Samples/");

using AccountRun = ListingRunFixture<AccountHost, CountingEvents>;
