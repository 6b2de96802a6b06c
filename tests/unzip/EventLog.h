#pragma once
// An owner of a cUnzip that records every event and answers from queues.

#include "cUnzip.h"

#include <QQueue>
#include <QStringList>

struct EventLog : cUnzipEvents {
    QStringList progress, cancels, overwrites;
    QList<int32_t> progressCounts, overwriteStart;
    int passwordRequests = 0;
    QQueue<QString> passwords;   // empty queue: answer "" (refused)
    bool cancelPassword = false;
    int32_t overwriteAnswer = -1;  // -1: leave the response as it came
    int cancelAt = -1;             // set bCancel on this Cancel event (0-based)
    bool cancelStartedFalse = true;
    bool passwordStartedEmpty = true;

    void Cancel(const QString &sMsg, bool &bCancel) override
    {
        cancelStartedFalse = cancelStartedFalse && !bCancel;
        if (cancels.size() == cancelAt)
            bCancel = true;
        cancels.append(sMsg);
    }
    void OverwritePrompt(const QString &sFile, int32_t &eResponse) override
    {
        overwrites.append(sFile);
        overwriteStart.append(eResponse);
        if (overwriteAnswer >= 0)
            eResponse = overwriteAnswer;
    }
    void PasswordRequest(QString &sPassword, bool &bCancel) override
    {
        ++passwordRequests;
        passwordStartedEmpty = passwordStartedEmpty && sPassword.isEmpty() && !bCancel;
        if (!passwords.isEmpty())
            sPassword = passwords.dequeue();
        bCancel = cancelPassword;
    }
    void Progress(int32_t lCount, const QString &sMsg) override
    {
        progressCounts.append(lCount);
        progress.append(sMsg);
    }
};
