#pragma once
// The find text's rules, shared by the results list's find bar and the
// search over recorded listings.
//
// A find text matches a row when the row's text holds it, whatever the
// case. A text with `*` (any run of characters) or `?` (any one character)
// is a pattern that matches a row when it matches, whole and in any case,
// the row, the path inside the archive, or the file's name: "report*"
// finds ".../a.zip/docs/report.txt", "*.txt" every text file, "docs/*"
// every file under a "docs" folder at the top of its archive.

#include <QRegularExpression>
#include <QString>

class FindText {
public:
    explicit FindText(const QString &text = QString());

    QString text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool hasWildcards() const { return m_wildcards; }
    // `row` is the whole row; `inner` the path inside the archive, "" when
    // not known.
    bool matches(const QString &row, const QString &inner) const;
    // The longest run of the text without wildcards: every row that matches
    // holds it (in some case).
    QString longestLiteral() const;

private:
    QString m_text;
    QString m_literal;  // longestLiteral(), for a pattern
    bool m_wildcards = false;
    QRegularExpression m_pattern;  // for a text with wildcards
};
