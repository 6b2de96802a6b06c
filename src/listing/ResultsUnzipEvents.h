#pragma once
// The main window's handlers of the archive object's events. None changes
// anything: no run is cancelled, every password request is refused (so an
// encrypted entry is not extracted and yields no row), no per-file progress
// is shown. OverwritePrompt keeps the object's own default.

#include "cUnzip.h"

class ResultsUnzipEvents : public cUnzipEvents {
public:
    void Cancel(const QString &sMsg, bool &bCancel) override { m_cUnzip_Cancel(sMsg, bCancel); }
    void PasswordRequest(QString &sPassword, bool &bCancel) override
    {
        m_cUnzip_PasswordRequest(sPassword, bCancel);
    }
    void Progress(int32_t lCount, const QString &sMsg) override { m_cUnzip_Progress(lCount, sMsg); }

    static void m_cUnzip_Cancel(const QString &, bool &) {}
    static void m_cUnzip_PasswordRequest(QString &, bool &) {}
    static void m_cUnzip_Progress(int32_t, const QString &) {}
};
