#pragma once
// The archive object's events as the listing run sees them for one Unzip
// call: every event still goes to the owner's handlers unchanged, and each
// outcome is also counted in the archive's account, and the size and time
// of each file written kept for the walk.

#include "ArchiveAccount.h"
#include "TreeWalk.h"
#include "cUnzip.h"

class AccountingEvents : public cUnzipEvents {
public:
    AccountingEvents(cUnzipEvents *owner, ArchiveAccount &account, WrittenFiles *written = nullptr)
        : m_owner(owner), m_account(account), m_written(written)
    {
    }

    void Cancel(const QString &sMsg, bool &bCancel) override
    {
        if (m_owner)
            m_owner->Cancel(sMsg, bCancel);
    }
    void OverwritePrompt(const QString &sFile, int32_t &eResponse) override
    {
        if (m_owner)
            m_owner->OverwritePrompt(sFile, eResponse);
    }
    void PasswordRequest(QString &sPassword, bool &bCancel) override
    {
        if (m_owner)
            m_owner->PasswordRequest(sPassword, bCancel);
    }
    void Progress(int32_t lCount, const QString &sMsg) override
    {
        if (m_owner)
            m_owner->Progress(lCount, sMsg);
    }
    void Outcome(const UnzipOutcome &outcome) override
    {
        m_account.addOutcome(outcome);
        if (m_written && outcome.kind == UnzipOutcome::Kind::InnerArchive)
            m_written->addInnerFolder(outcome.filePath);
        else if (m_written && !outcome.filePath.isEmpty() && outcome.fileSize >= 0)
            m_written->add(outcome.filePath, outcome.fileSize, outcome.fileTime);
        if (m_owner)
            m_owner->Outcome(outcome);
    }

private:
    cUnzipEvents *m_owner;
    ArchiveAccount &m_account;
    WrittenFiles *m_written;
};

// Puts the accounting events in front of the owner's for one call and
// gives the object its own events back afterwards, also when it throws.
class AccountedCall {
public:
    AccountedCall(cUnzip &unzip, ArchiveAccount &account, WrittenFiles *written = nullptr)
        : m_unzip(unzip), m_owner(unzip.events()), m_events(m_owner, account, written)
    {
        m_unzip.setEvents(&m_events);
    }
    ~AccountedCall() { m_unzip.setEvents(m_owner); }
    AccountedCall(const AccountedCall &) = delete;
    AccountedCall &operator=(const AccountedCall &) = delete;

private:
    cUnzip &m_unzip;
    cUnzipEvents *m_owner;
    AccountingEvents m_events;
};
