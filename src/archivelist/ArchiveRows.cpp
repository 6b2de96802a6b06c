#include "ArchiveRows.h"

#include "ErrorReport.h"
#include "UiServices.h"
#include "WindowHost.h"

#include <QDir>

void ArchiveRows::PushButton1_Click()
{
    ErrorReport rep(m_host.dialogParent(), QStringLiteral("Form1.PushButton1_Click"));
    QStringList chosen;
    rep.run(100, [&] {
        chosen = ui().openFileNames(m_host.dialogParent(),
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            QStringLiteral("Zip Files (*.zip)|*.zip"));
    });
    // No existence, extension or duplicate check.
    rep.run(102, [&] {
        for (const QString &path : chosen)
            m_host.appendArchive(QDir::toNativeSeparators(path));
    });
}

void ArchiveRows::PushButton5_Click()
{
    ErrorReport rep(m_host.dialogParent(), QStringLiteral("Form1.PushButton5_Click"));
    rep.run(100, [&] { m_host.clearArchives(); });
}
