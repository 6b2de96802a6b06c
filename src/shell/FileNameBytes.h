#pragma once
// File names are bytes on POSIX and need not be valid UTF-8. Decoded here,
// each byte that is no part of a valid UTF-8 sequence becomes the lone
// surrogate U+DC80 + (byte - 0x80), which no valid text holds, and encoding
// gives it back: a name given on the command line reaches the library as
// the very bytes it was. (Qt's own conversion turns such bytes into
// U+FFFD, and the name no longer exists.)

#include <QByteArray>
#include <QString>
#include <QStringList>

QString decodeFileNameBytes(const QByteArray &bytes);
QByteArray encodeFileNameBytes(const QString &name);
// The program's arguments (argv[1] on), decoded so.
QStringList fileNameArguments(int argc, char **argv);
