#include "ArchiveRows.h"

#include "ArchiveExtensions.h"
#include "ErrorReport.h"
#include "UiServices.h"
#include "WindowHost.h"

#include <QDir>

// Zip files first (the dialog's choice when it opens), then every format the
// library reads, then anything: the library finds the format from the
// content, so a file of any name may be added.
QString ArchiveRows::addDialogFilter()
{
    return QStringLiteral("Zip Files (*.zip)|*.zip|All Archives (%1)|%2|All Files (*)|*")
        .arg(QString::fromStdString(archiveExtensionsText("*.", " ")),
             QString::fromStdString(archiveExtensionsText("*.", ";")));
}

void ArchiveRows::PushButton1_Click()
{
    ErrorReport rep(m_host.dialogParent(), QStringLiteral("Form1.PushButton1_Click"));
    QStringList chosen;
    rep.run(100, [&] {
        chosen = ui().openFileNames(m_host.dialogParent(),
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            addDialogFilter());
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
