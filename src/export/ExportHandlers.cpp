#include "ExportHandlers.h"

#include "ErrorReport.h"
#include "ListExport.h"
#include "PointerStates.h"
#include "UiServices.h"
#include "WindowHost.h"

#include <QAbstractItemModel>

namespace {
const QAbstractItemModel &listOf(const QAbstractItemModel *results)
{
    if (!results)
        throw RuntimeError(QStringLiteral("The results list does not exist"));
    return *results;
}
} // namespace

QString copiedMessageText()
{
    return QStringLiteral("Results have been copied to the clipboard.\r\r"
                          "Click a text area where you normally type and press Ctrl+V "
                          "to paste the clipboard.");
}

void ResultsExport::PushButton3_Click()
{
    QWidget *form = m_host.dialogParent();
    ErrorReport rep(form, QStringLiteral("Form1.PushButton3_Click"));
    rep.run(100, [&] { CopyListToClipboard(listOf(m_host.resultsForExport())); });
    // Shown after every click, also after a reported failure.
    rep.run(102, [&] { ui().messageBox(form, copiedMessageText(), MsgStyle::OkOnly, QString()); });
}

void ResultsExport::PushButton6_Click()
{
    QWidget *form = m_host.dialogParent();
    ErrorReport rep(form, QStringLiteral("Form1.PushButton6_Click"));
    // Statements 100 to 106 prepare the dialog: no name proposed, title
    // "Save", the two filter choices; no default extension and no overwrite
    // question (the seam's save dialog never adds or asks either).
    QString path;
    rep.run(108, [&] {
        path = ui().saveFileName(form, QStringLiteral("Save"), QLatin1String(kSaveFilter));
    });
    if (path.isEmpty())  // 112: cancelled
        return;
    rep.run(114, [&] { m_host.setPointer(Pointer::Hourglass); });
    rep.run(116, [&] { SaveListToTextFile(listOf(m_host.resultsForExport()), path); });
    rep.run(118, [&] { m_host.setPointer(Pointer::Default); });
}
