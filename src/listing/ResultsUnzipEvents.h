#pragma once
// The main window's handlers of the archive object's events. Every password
// request is refused (so an encrypted entry is not extracted and yields no
// row) and no per-file progress is shown. OverwritePrompt keeps the object's
// own default. A run is cancelled only when the user asked the run to stop;
// without a stop to look at (the command-line lister), never.

#include "MessagePump.h"
#include "RunStop.h"
#include "cUnzip.h"

class ResultsUnzipEvents : public cUnzipEvents {
public:
    explicit ResultsUnzipEvents(const RunStop *stop = nullptr) : m_stop(stop) {}

    void Cancel(const QString &sMsg, bool &bCancel) override { m_cUnzip_Cancel(sMsg, bCancel); }
    void PasswordRequest(QString &sPassword, bool &bCancel) override
    {
        m_cUnzip_PasswordRequest(sPassword, bCancel);
    }
    void Progress(int32_t lCount, const QString &sMsg) override { m_cUnzip_Progress(lCount, sMsg); }

    // Raised before every entry the library works on.
    void m_cUnzip_Cancel(const QString &, bool &bCancel) const
    {
        if (!m_stop)
            return;
        // The extraction runs on this thread: only here can a key press or a
        // menu click asking to stop reach the window while an archive is
        // being extracted.
        pumpEvents();
        if (m_stop->requested())
            bCancel = true;
    }
    static void m_cUnzip_PasswordRequest(QString &, bool &) {}
    static void m_cUnzip_Progress(int32_t, const QString &) {}

private:
    const RunStop *m_stop;
};
