/*
 * Asks for an extension and then a folder, and stops with nothing added if either is left empty.
 * The folder, with a separator appended, is the one entry of a list handed to CollectSubfolders
 * before forEachListedFile appends each file that matches "*." followed by the answer. Every step
 * runs under one ErrorReport with its own number.
 */
#include "FolderScan.h"

#include "AddFolder.h"
#include "ErrorReport.h"
#include "PointerStates.h"
#include "UiServices.h"
#include "WindowHost.h"

#include <QDir>

void FolderScan::PushButton4_Click()
{
    QWidget *form = m_host.dialogParent();
    ErrorReport rep(form, QStringLiteral("Form1.PushButton4_Click"));

    QString answer;
    rep.run(100, [&] {
        answer = ui().inputBox(form,
                               QStringLiteral("Enter file extension to load:\r\r"
                                              "(* for all files, txt for all txt files, "
                                              "doc for all doc files, etc.)"),
                               QString(), QStringLiteral("zip"));
    });
    // Empty is also what Cancel gives.
    if (answer.isEmpty())
        return;

    QString folder;
    rep.run(102, [&] { folder = PickFolder(form, QStringLiteral("Please select folder:")); });
    if (folder.isEmpty())
        return;

    // The pointer goes back to the default at step 112, once the listing is done.
    rep.run(104, [&] { m_host.setPointer(Pointer::Hourglass); });
    QStringList folders;
    rep.run(106, [&] { folders = {folder + QDir::separator()}; });
    rep.run(108, [&] { CollectSubfolders(folders); });
    // The answer is used exactly as typed: "*" gives "*.*", ".zip" gives "*..zip".
    rep.run(110, [&] {
        forEachListedFile(folders, QStringLiteral("*.") + answer,
                          [&](const QString &path) { m_host.appendArchive(path); });
    });
    rep.run(112, [&] { m_host.setPointer(Pointer::Default); });
}
