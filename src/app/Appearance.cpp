#include "Appearance.h"

#include "AppPaths.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QFile>
#include <QStringDecoder>
#include <QWidget>

namespace {
// A style sheet is a few kilobytes; anything far larger is no skin.
constexpr qint64 kMaxSkinBytes = 4 << 20;

// The skin's text, or a null string when the file is unreadable, too large,
// binary or not UTF-8. Qt only warns about a bad style sheet, so screening
// out what is plainly no text is all that is needed here.
QString readSkin(const QString &path)
{
    QFile file(path);
    if (file.size() > kMaxSkinBytes || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.contains('\0'))
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    if (text.isNull())
        text = QLatin1String("");  // an empty file is a valid, empty skin
    return text;
}
} // namespace

QString skinFilePath()
{
    return joinPath(joinPath(programFolder(), QStringLiteral("x")), QStringLiteral("o.cjs"));
}

void ApplySkin(QWidget *form1)
{
    const QString path = skinFilePath();
    if (!FileExists(path))
        return;

    QPalette pal = form1->palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    form1->setPalette(pal);
    form1->setAutoFillBackground(true);

    const QString sheet = readSkin(path);
    if (sheet.isNull()) {
        qWarning("Skin file %s could not be read as text; the default look stays",
                 qPrintable(path));
        return;
    }
    form1->setStyleSheet(sheet);
}
