#include "FoldedMatch.h"

#include <QStringList>

namespace folded_match {

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

} // namespace

bool isAscii(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(const char *bytes, int size)
{
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QByteArray &bytes)
{
    return isAscii(bytes.constData(), int(bytes.size()));
}

// Whether ASCII `hay` holds `lower` (ASCII, lower case) in any case.
bool holdsFolded(const char *hay, size_t size, const QByteArray &lower)
{
    const size_t n = size_t(lower.size());
    if (n == 0)
        return true;
    const char *want = lower.constData();
    for (size_t i = 0; i + n <= size; ++i) {
        if (asciiLower(hay[i]) != want[0])
            continue;
        size_t k = 1;
        while (k < n && asciiLower(hay[i + k]) == want[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool endsFolded(const char *hay, size_t size, QByteArrayView tail)
{
    const size_t n = size_t(tail.size());
    if (size < n)
        return false;
    for (size_t k = 0; k < n; ++k)
        if (tail[qsizetype(k)] != '?' && tail[qsizetype(k)] != asciiLower(hay[size - n + k]))
            return false;
    return true;
}

// Whether ASCII `hay` from `from` on is matched, whole and in any case, by
// `pattern` (ASCII, lower case), where `*` is any run of characters and `?`
// any one.
bool globFolded(const std::string &hay, size_t from, const QByteArray &pattern)
{
    const size_t n = hay.size(), m = size_t(pattern.size());
    // What follows the last "*" must end the text: most texts fail there,
    // at once, and with a single leading "*" that is the whole match.
    const qsizetype lastStar = pattern.lastIndexOf('*');
    if (lastStar >= 0) {
        const size_t tail = m - size_t(lastStar) - 1;
        if (n < from + tail)
            return false;
        for (size_t k = 0; k < tail; ++k) {
            const char c = pattern.at(qsizetype(m - tail + k));
            if (c != '?' && c != asciiLower(hay[n - tail + k]))
                return false;
        }
        if (lastStar == 0)
            return true;
    }
    size_t s = from, p = 0, star = std::string::npos, mark = 0;
    while (s < n) {
        const char c = p < m ? pattern.at(qsizetype(p)) : 0;
        if (p < m && c == '*') {
            star = p++;
            mark = s;
        } else if (p < m && (c == '?' || c == asciiLower(hay[s]))) {
            ++s;
            ++p;
        } else if (star != std::string::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < m && pattern.at(qsizetype(p)) == '*')
        ++p;
    return p == m;
}

// Every trigram of `text` (three characters or more), each as an FTS5
// string, all required: '"rep" AND "epo" AND "por"'.
QString trigramQuery(const QString &text)
{
    QStringList terms;
    for (qsizetype i = 0; i + 3 <= text.size(); ++i) {
        QString term = text.mid(i, 3).toLower();
        term.replace(QLatin1Char('"'), QLatin1String("\"\""));
        term = QLatin1Char('"') + term + QLatin1Char('"');
        if (!terms.contains(term))
            terms << term;
    }
    return terms.join(QLatin1String(" AND "));
}

} // namespace folded_match
