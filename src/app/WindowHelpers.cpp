#include "WindowHelpers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QtEndian>

#include <cmath>

void CenterForm(QWidget *form)
{
    QScreen *screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = form->frameGeometry().size();
    const double left = (area.width() - size.width()) / 2.0;
    const double top = (area.height() - size.height()) / 2.0;
    form->move(area.x() + int(std::lround(left)), area.y() + int(std::lround(top)));
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // isFile() is false for folders, sockets and pipes; a pipe would block
    // the picture loader.
    return info.isFile() && info.lastModified().isValid();
}

namespace {
// A cursor file far beyond any real one is not read into memory.
constexpr qint64 kMaxCursorBytes = 1 << 20;
constexpr int kIconDirBytes = 6;
constexpr int kIconEntryBytes = 16;
} // namespace

QCursor loadCursorFile(const QString &path, bool *ok)
{
    *ok = false;
    QFile file(path);
    if (!FileExists(path) || file.size() > kMaxCursorBytes || !file.open(QIODevice::ReadOnly))
        return QCursor(Qt::ArrowCursor);
    QByteArray bytes = file.readAll();
    if (bytes.size() < kIconDirBytes + kIconEntryBytes)
        return QCursor(Qt::ArrowCursor);

    const auto *raw = reinterpret_cast<const uchar *>(bytes.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(raw);
    const quint16 type = qFromLittleEndian<quint16>(raw + 2);
    const quint16 count = qFromLittleEndian<quint16>(raw + 4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        return QCursor(Qt::ArrowCursor);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    if (image.isNull())
        return QCursor(Qt::ArrowCursor);

    // In a cursor the first directory entry's planes and bit-count fields
    // (bytes 10 to 13) hold the hotspot; an icon has none, so use its centre.
    int hotX = image.width() / 2;
    int hotY = image.height() / 2;
    if (type == 2) {
        hotX = qBound(0, int(qFromLittleEndian<quint16>(raw + 10)), image.width() - 1);
        hotY = qBound(0, int(qFromLittleEndian<quint16>(raw + 12)), image.height() - 1);
    }
    *ok = true;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

// Q_INIT_RESOURCE has to be used outside any namespace.
static void initAppResource()
{
    Q_INIT_RESOURCE(app);
}

void initStartupResources()
{
    initAppResource();
}
