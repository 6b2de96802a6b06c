/*
 * Sends the text forms from ListText to the clipboard or to a file, calling pumpEvents at every
 * step of the build. Files are written through writeFileReplacing, which uses QSaveFile, so the
 * target changes only on a successful commit.
 */
#include "ListExport.h"

#include "ErrorReport.h"
#include "MessagePump.h"
#include "ListText.h"
#include "UiServices.h"

#include <QAbstractItemModel>
#include <QSaveFile>

void CopyListToClipboard(const QAbstractItemModel &list)
{
    // Checks rows, not ticks: a list whose rows are all unticked still puts an empty text on the
    // clipboard.
    if (list.rowCount() == 0)
        return;
    const QString text = clipboardFormText(list, pumpEvents);
    ui().setClipboardText(text);
}

void SaveListToTextFile(const QAbstractItemModel &list, const QString &path)
{
    const QString text = fileFormText(list, pumpEvents);
    writeFileReplacing(path, textFileBytes(text));
}

void saveRowsAsTextFile(const QStringList &rows, const QString &header, const QString &path)
{
    writeFileReplacing(path, textFileBytes(fileFormText(rows, header)));
}

QByteArray textFileBytes(const QString &text)
{
#ifdef Q_OS_WIN
    // The system's ANSI code page; characters it lacks become '?'.
    return text.toLocal8Bit();
#else
    return text.toUtf8();
#endif
}

void writeFileReplacing(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw RuntimeError(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    // The error string is read before cancelWriting, so the message reports the failed write.
    // Cancelling leaves the target untouched.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw RuntimeError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit())
        throw RuntimeError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}
