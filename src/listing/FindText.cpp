#include "FindText.h"

namespace {
bool isWildcard(QChar ch)
{
    return ch == QLatin1Char('*') || ch == QLatin1Char('?');
}

// Only `*` and `?` are special; brackets and every other character of a
// path match themselves.
QRegularExpression wildcardPattern(const QString &text)
{
    QString pattern;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('*'))
            pattern += QLatin1String(".*");
        else if (ch == QLatin1Char('?'))
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(ch));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::DotMatchesEverythingOption);
}
} // namespace

FindText::FindText(const QString &text) : m_text(text)
{
    for (const QChar ch : text)
        m_wildcards = m_wildcards || isWildcard(ch);
    if (m_wildcards) {
        m_pattern = wildcardPattern(text);
        m_literal = longestLiteral();
    }
}

bool FindText::matches(const QString &row, const QString &inner) const
{
    if (m_text.isEmpty())
        return true;
    if (!m_wildcards)
        return row.contains(m_text, Qt::CaseInsensitive);
    // Whatever the pattern matches (the row or a part of it) holds its
    // literal part: a row without it needs no pattern matching.
    if (!row.contains(m_literal, Qt::CaseInsensitive))
        return false;
    if (m_pattern.match(row).hasMatch())
        return true;
    if (!inner.isEmpty() && m_pattern.match(inner).hasMatch())
        return true;
    // The name: after the last "/" of the inner path, or of the row when the
    // inner path is not known.
    const QString &path = inner.isEmpty() ? row : inner;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && m_pattern.match(QStringView(path).mid(slash + 1)).hasMatch();
}

QString FindText::longestLiteral() const
{
    QString best;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= m_text.size(); ++i) {
        if (i == m_text.size() || isWildcard(m_text.at(i))) {
            if (i - start > best.size())
                best = m_text.mid(start, i - start);
            start = i + 1;
        }
    }
    return best;
}
