/*
 * Appends every file listed in the Samples folder to the archive list. It then asks whether to
 * open that folder and, on Yes, hands it to the desktop as a file URL. Each step runs under one
 * ErrorReport with its own number.
 */
#include "SampleArchives.h"

#include "AddFolder.h"
#include "AppPaths.h"
#include "ErrorReport.h"
#include "UiServices.h"
#include "WindowHost.h"

#include <QDir>
#include <QUrl>

QString samplesFolder()
{
    return joinPath(programFolder(), QStringLiteral("Samples"));
}

void SampleArchives::PushButton8_Click()
{
    QWidget *form = m_host.dialogParent();
    ErrorReport rep(form, QStringLiteral("Form1.PushButton8_Click"));
    const QString folder = samplesFolder();

    FileNameArray names;
    rep.run(100, [&] { names = ListFolderFiles(folder, QStringLiteral("*.*")); });
    rep.run(102, [&] {
        // The loop runs from 1 up to and including upperBound, so names is read as 1-based.
        for (int i = 1; i <= names.upperBound(); ++i)
            m_host.appendArchive(joinPath(folder, names[i]));
    });

    // Starts at No, so if the message box step fails, the folder is not opened.
    int answer = MsgAnswer::No;
    rep.run(104, [&] {
        answer = ui().messageBox(form,
            QStringLiteral("Would you like this software to open the folder where these sample "
                           "files are stored (so that you can view them before working with them)?"),
            MsgStyle::YesNo, QString());
    });
    if (answer != MsgAnswer::Yes)
        return;
    // The result is not examined: the file manager runs on its own.
    rep.run(106, [&] { ui().openUrl(QUrl::fromLocalFile(folder + QLatin1Char('/'))); });
}
