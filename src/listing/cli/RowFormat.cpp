/*
 * Turns files, found rows and archive accounts into the bytes of each output format. Text escapes
 * control characters per line, and nul writes the raw UTF-8 name ended by a zero byte. Jsonl
 * builds a QJsonObject per record and writes it compactly on one line, while tsv and csv escape
 * each cell through fields(). In nested mode the column formats gain an inside column after
 * archive, and jsonl gains an inside array. A size below zero means size and time are unknown,
 * written as empty cells or JSON null.
 */
#include "RowFormat.h"

#include "ArchiveAccount.h"
#include "ListText.h"
#include "TreeWalk.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

namespace {

// A field of a tab-separated line: tabs and line ends cannot appear raw, and
// backslashes are doubled so that every escape reads back one way.
QString tsvField(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        // For example a, tab, b, backslash becomes a, backslash, t, b, backslash, backslash: one
        // escape per special character, so a reader can undo it one way only.
        switch (c.unicode()) {
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        // Other control characters go through controlCharacterEscape; everything else is kept as
        // it is.
        default: out += isControlCharacter(c) ? controlCharacterEscape(c) : QString(c);
        }
    }
    return out;
}

// A field of a comma-separated line: quoted when it holds a separator, a
// quote or any control character (a line end inside quotes is part of the
// field for a CSV reader; the others are quoted so no reader trips on them).
QString csvField(const QString &value)
{
    bool quote = false;
    for (QChar c : value)
        quote = quote || c == QLatin1Char(',') || c == QLatin1Char('"') || isControlCharacter(c);
    if (!quote)
        return value;
    QString doubled = value;
    // Inside quotes a quote is written twice: He said "hi" becomes "He said ""hi""".
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QByteArray jsonLine(const QJsonObject &object)
{
    // Compact output holds no raw newline, so each object stays on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject skippedCounts(const ArchiveAccount &account)
{
    using Loss = ArchiveAccount::Loss;
    static const struct {
        Loss kind;
        const char *key;
    } kKinds[] = {{Loss::Encrypted, "encrypted"}, {Loss::Method, "method"},     {Loss::BadData, "badData"},
                  {Loss::Unsafe, "unsafe"},       {Loss::Overlap, "overlap"},   {Loss::DiskFull, "diskFull"},
                  {Loss::Missing, "missing"},     {Loss::NotWritten, "notWritten"},
                  {Loss::SizesDisagree, "sizesDisagree"}};
    QJsonObject counts;
    for (const auto &kind : kKinds) {
        // Only kinds with at least one loss become keys; with none, the object is empty.
        if (account.lossCount(kind.kind) > 0)
            counts.insert(QLatin1String(kind.key), account.lossCount(kind.kind));
    }
    return counts;
}

QJsonObject accountObject(const ArchiveAccount &account)
{
    QJsonObject object;
    object.insert(QStringLiteral("complete"), account.complete());
    object.insert(QStringLiteral("files"), account.filesListed());
    object.insert(QStringLiteral("losses"), QJsonArray::fromStringList(account.lossLines()));
    object.insert(QStringLiteral("notes"), QJsonArray::fromStringList(account.noteLines()));
    object.insert(QStringLiteral("skipped"), skippedCounts(account));
    object.insert(QStringLiteral("summary"), account.summary());
    const QString names = account.namesEncoding();
    // An empty encoding becomes JSON null rather than an empty string.
    object.insert(QStringLiteral("namesEncoding"), names.isEmpty() ? QJsonValue() : QJsonValue(names));
    // "" when the library named no format (nothing in the file was read as
    // an archive).
    object.insert(QStringLiteral("format"), account.format());
    return object;
}

} // namespace

QString utcTime(qint64 secondsSinceEpoch)
{
    // Seconds are read as UTC: 0 gives 1970-01-01T00:00:00Z.
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QByteArray textLine(const QString &row)
{
    return (withControlsEscaped(row) + QLatin1Char('\n')).toUtf8();
}

QString archiveOfRow(const FoundFile &file)
{
    // A row with no inner path, or one no longer than its inner path, is returned whole.
    if (file.inner.isEmpty() || file.row.size() <= file.inner.size())
        return file.row;
    // Drops the inner path and the one separator before it: a 15-character row with a 9-character
    // inner path keeps its first 5 characters.
    return file.row.left(file.row.size() - file.inner.size() - 1);
}

QByteArray RowWriter::fields(const QStringList &values) const
{
    QStringList cells;
    cells.reserve(values.size());
    for (const QString &value : values)
        cells << (m_format == RowFormat::Csv ? csvField(value) : tsvField(value));
    // Any format but csv gets tab separation and tsv escaping; only tsv and csv call this.
    const QString sep = m_format == RowFormat::Csv ? QStringLiteral(",") : QStringLiteral("\t");
    const QString end = m_format == RowFormat::Csv ? QStringLiteral("\r\n") : QStringLiteral("\n");
    return (cells.join(sep) + end).toUtf8();
}

bool RowWriter::wantsDetails() const
{
    return m_format == RowFormat::Tsv || m_format == RowFormat::Csv || m_format == RowFormat::Jsonl;
}

QByteArray RowWriter::header() const
{
    // Text, nul and jsonl have no header.
    if (m_format != RowFormat::Tsv && m_format != RowFormat::Csv)
        return {};
    if (m_nested)
        return fields({QStringLiteral("archive"), QStringLiteral("inside"), QStringLiteral("path"),
                       QStringLiteral("size"), QStringLiteral("modified")});
    return fields({QStringLiteral("archive"), QStringLiteral("path"), QStringLiteral("size"),
                   QStringLiteral("modified")});
}

QByteArray RowWriter::file(const FoundFile &file) const
{
    // A negative size marks both size and time unknown; the time is then not formatted either.
    const bool known = file.size >= 0;
    switch (m_format) {
    case RowFormat::Text:
        return textLine(file.row);
    case RowFormat::Nul:
        // No escaping here: names with newlines or other control characters pass intact, since
        // only the zero byte ends a record.
        return file.row.toUtf8() + '\0';
    case RowFormat::Jsonl: {
        QJsonObject object;
        object.insert(QStringLiteral("type"), QStringLiteral("file"));
        object.insert(QStringLiteral("archive"), archiveOfRow(file));
        if (m_nested)
            object.insert(QStringLiteral("inside"), QJsonArray::fromStringList(file.inside));
        // Nested rows give the path within the innermost archive, with the levels in "inside";
        // other rows give the inner path.
        object.insert(QStringLiteral("path"), m_nested ? file.innermostPath() : file.inner);
        object.insert(QStringLiteral("size"), known ? QJsonValue(file.size) : QJsonValue());
        object.insert(QStringLiteral("modified"), known ? QJsonValue(utcTime(file.modified)) : QJsonValue());
        return jsonLine(object);
    }
    case RowFormat::Tsv:
    case RowFormat::Csv:
        break;
    }
    const QString size = known ? QString::number(file.size) : QString();
    const QString modified = known ? utcTime(file.modified) : QString();
    if (m_nested)
        return fields({archiveOfRow(file), file.inside.join(QLatin1String("!/")), file.innermostPath(), size,
                       modified});
    return fields({archiveOfRow(file), file.inner, size, modified});
}

QByteArray RowWriter::account(const ArchiveAccount &account) const
{
    const QString summary = account.summary();
    // An empty summary means nothing to report, whatever the format.
    if (summary.isEmpty())
        return {};
    switch (m_format) {
    case RowFormat::Text:
    case RowFormat::Nul:
        return {};
    case RowFormat::Jsonl: {
        QJsonObject object;
        object.insert(QStringLiteral("type"), QStringLiteral("account"));
        object.insert(QStringLiteral("archive"), account.archive());
        object.insert(QStringLiteral("account"), accountObject(account));
        return jsonLine(object);
    }
    case RowFormat::Tsv:
    case RowFormat::Csv:
        break;
    }
    // The "#account" first cell sets account lines apart from file lines, which start with an
    // archive name; account lines have four cells.
    return fields({QStringLiteral("#account"), account.archive(), QString::number(account.filesListed()),
                   summary});
}

QByteArray RowWriter::foundHeader() const
{
    if (m_format != RowFormat::Tsv && m_format != RowFormat::Csv)
        return {};
    QStringList names = {QStringLiteral("archive"), QStringLiteral("path"), QStringLiteral("size"),
                         QStringLiteral("modified"), QStringLiteral("listed"), QStringLiteral("state")};
    // inside goes at index 1, just after archive, matching found() and the nested file header.
    if (m_nested)
        names.insert(1, QStringLiteral("inside"));
    return fields(names);
}

QByteArray RowWriter::found(const FoundFile &found, const QString &listed, const QString &state) const
{
    const bool known = found.size >= 0;
    switch (m_format) {
    case RowFormat::Text:
    case RowFormat::Nul:
        // These formats have no place for listed or state, so the row is written as a plain file.
        return file(found);
    case RowFormat::Jsonl: {
        QJsonObject object;
        object.insert(QStringLiteral("type"), QStringLiteral("file"));
        object.insert(QStringLiteral("archive"), archiveOfRow(found));
        if (m_nested)
            object.insert(QStringLiteral("inside"), QJsonArray::fromStringList(found.inside));
        object.insert(QStringLiteral("path"), m_nested ? found.innermostPath() : found.inner);
        object.insert(QStringLiteral("size"), known ? QJsonValue(found.size) : QJsonValue());
        object.insert(QStringLiteral("modified"), known ? QJsonValue(utcTime(found.modified)) : QJsonValue());
        // Insertion order does not matter: QJsonObject writes keys sorted, which is the order the
        // fast path in FoundRows copies.
        object.insert(QStringLiteral("listed"), listed);
        object.insert(QStringLiteral("state"), state);
        return jsonLine(object);
    }
    case RowFormat::Tsv:
    case RowFormat::Csv:
        break;
    }
    QStringList values = {archiveOfRow(found), m_nested ? found.innermostPath() : found.inner,
                          known ? QString::number(found.size) : QString(),
                          known ? utcTime(found.modified) : QString(), listed, state};
    if (m_nested)
        values.insert(1, found.inside.join(QLatin1String("!/")));
    return fields(values);
}
