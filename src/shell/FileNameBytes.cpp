/*
 * Converts file-name bytes to QString and back so that invalid UTF-8 survives the round trip.
 * Valid runs are decoded by Qt, and each stray byte becomes one escape character that encoding
 * turns back into that byte.
 */
#include "FileNameBytes.h"

#include <QCoreApplication>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at p (at most n bytes), or 0.
int validSequence(const unsigned char *p, qsizetype n)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;   // no overlong forms
        else if (c == 0xED)
            high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name counts as invalid, so its lead byte is escaped and
    // the following bytes are judged again one by one.
    if (n < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

QString decodeFileNameBytes(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const int length = validSequence(p + i, n - i);
        if (length > 0) {
            i += length;
            continue;
        }
        // For "a\xFFb": the run "a" is flushed, 0xFF becomes U+DCFF, and "b" is flushed after the
        // loop.
        name += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        name += QChar(char16_t(kEscapeBase + p[i]));
        runStart = ++i;
    }
    name += QString::fromUtf8(bytes.constData() + runStart, n - runStart);
    return name;
}

QByteArray encodeFileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // Bytes below 0x80 are always valid, so only U+DC80 to U+DCFF can be escapes. One that
        // follows a high surrogate is half of a real pair and stays text.
        const bool escaped = u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF
                             && !(i > 0 && name.at(i - 1).isHighSurrogate());
        if (!escaped)
            continue;
        bytes += QStringView(name).mid(runStart, i - runStart).toUtf8();
        bytes += char(u - kEscapeBase);
        runStart = i + 1;
    }
    bytes += QStringView(name).mid(runStart).toUtf8();
    return bytes;
}

QStringList fileNameArguments(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // Arguments come as UTF-16 there.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments().mid(1);
#endif
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << decodeFileNameBytes(QByteArray(argv[i]));
    return args;
}
