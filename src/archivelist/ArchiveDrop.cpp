/*
 * Lets a list view take files dragged in from a file manager. A filter on the view's viewport
 * accepts a drag only when it carries local files, and on a drop hands the paths to
 * appendDroppedPaths. That function adds each ordinary file as a row and expands each folder into
 * the files listed beneath it. The filter answers every drag and drop event itself, so the view's
 * own drop handling never runs.
 */
#include "ArchiveDrop.h"

#include "AddFolder.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {
// Keeps only URLs that name local files, in native separators; null data or data without URLs
// gives an empty list.
QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    }
    return paths;
}

class DropFilter : public QObject {
public:
    // Parented to the view, so the filter lives exactly as long as the list.
    DropFilter(QAbstractItemView *view, AppendRow appendRow)
        : QObject(view), m_appendRow(std::move(appendRow))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            // Without local files the drop effect is none.
            if (hasLocalFiles(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Consumed either way, so the view's own drag handling cannot override the choice made
            // here.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = localPaths(drop->mimeData());
            if (paths.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            appendDroppedPaths(paths, m_appendRow);
            return true;
        }
        default:
            // Every other event goes on to the viewport unchanged.
            return false;
        }
    }

private:
    AppendRow m_appendRow;
};
} // namespace

bool hasLocalFiles(const QMimeData *data)
{
    return !localPaths(data).isEmpty();
}

void appendDroppedPaths(const QStringList &paths, const AppendRow &appendRow)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;  // vanished before it could be examined
        if (!info.isDir()) {
            appendRow(path);
            continue;
        }
        const QChar sep = QDir::separator();
        // The folder is passed on with a trailing separator, added only when it is missing.
        QStringList folders{path.endsWith(sep) ? path : path + sep};
        try {
            CollectSubfolders(folders);
            forEachListedFile(folders, QStringLiteral("*.*"), appendRow);
        } catch (const std::exception &) {
            // A folder that vanishes in the middle of its scan keeps the rows
            // found so far; the drop itself must never fail.
        }
    }
}

void installArchiveDrop(QAbstractItemView *view, const AppendRow &appendRow)
{
    view->setAcceptDrops(true);
    // Drag events arrive at the viewport, so it must accept drops as well as the view.
    view->viewport()->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DropOnly);
    view->viewport()->installEventFilter(new DropFilter(view, appendRow));
}
