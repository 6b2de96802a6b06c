#pragma once
// The find rules on a row's bytes, for the rows (most) and texts that are
// plain ASCII: no text need be made of a row to know it does not match.
// And the trigram query that finds the names holding a text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string>

namespace folded_match {

bool isAscii(const QString &text);
bool isAscii(const char *bytes, int size);
bool isAscii(const QByteArray &bytes);

// Whether ASCII `hay` holds `lower` (ASCII, lower case) in any case.
bool holdsFolded(const char *hay, size_t size, const QByteArray &lower);

// Whether ASCII `hay` ends with `tail` (ASCII, lower case) in any case,
// where `?` is any one character.
bool endsFolded(const char *hay, size_t size, QByteArrayView tail);

// Whether ASCII `hay` from `from` on is matched, whole and in any case, by
// `pattern` (ASCII, lower case), where `*` is any run of characters and `?`
// any one.
bool globFolded(const std::string &hay, size_t from, const QByteArray &pattern);

// Every trigram of `text` (three characters or more), each as an FTS5
// string, all required: '"rep" AND "epo" AND "por"'.
QString trigramQuery(const QString &text);

} // namespace folded_match
