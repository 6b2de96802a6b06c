/*
 * Clears the results through the host, under ErrorReport's guard for this handler.
 */
#include "ResultsList.h"

#include "ErrorReport.h"
#include "WindowHost.h"

void ResultsList::PushButton7_Click()
{
    ErrorReport rep(m_host.dialogParent(), QStringLiteral("Form1.PushButton7_Click"));
    rep.run(100, [&] { m_host.clearResults(); });
}
