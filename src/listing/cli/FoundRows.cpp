/*
 * Writes the catalogue rows that --find returns, in the chosen format. When none of a row's stored
 * byte pieces is marked in its format's Escaped table, appendFast copies the pieces straight into
 * the output; otherwise append rebuilds a FoundFile and lets RowWriter::found escape it. The
 * archive's listed and state text is remade only when a row's archive pointer changes. The
 * modified-time text is reused while consecutive rows share a time. Nul rows always go straight
 * through.
 */
#include "FoundRows.h"

#include "TreeWalk.h"

namespace {

// The bytes a format cannot write as they are: those below 0x20 and 0x7F
// in every format, `special`, and with `asciiOnly` those above 0x7F.
struct Escaped {
    bool byte[256] = {};
    Escaped(const char *special, bool asciiOnly)
    {
        for (int c = 0; c < 256; ++c)
            byte[c] = c < 0x20 || c == 0x7F || (asciiOnly && c > 0x7F);
        // Runs after the control-byte loop, so special bytes only add to the table: csv marks ','
        // and '"' on top of 0x00 to 0x1F and 0x7F.
        for (const char *s = special; *s; ++s)
            byte[static_cast<unsigned char>(*s)] = true;
    }
    bool none(QByteArrayView bytes) const
    {
        for (const char c : bytes)
            if (byte[static_cast<unsigned char>(c)])
                return false;
        return true;
    }
};

const Escaped &escapedIn(RowFormat format)
{
    static const Escaped text("", false), tsv("\\", false), csv(",\"", false), json("\"\\", true);
    switch (format) {
    case RowFormat::Tsv: return tsv;
    case RowFormat::Csv: return csv;
    case RowFormat::Jsonl: return json;
    case RowFormat::Text:
    case RowFormat::Nul: break;
    }
    return text;
}

void appendNumber(QByteArray &out, qint64 n)
{
    // 24 bytes hold the 20 digits of the largest quint64 plus a minus sign; digits fill from the
    // end, so nothing needs reversing.
    char digits[24];
    int i = sizeof digits;
    const bool negative = n < 0;
    // Negating in unsigned arithmetic keeps the most negative qint64 in range: for -305, u is 305,
    // the loop writes 5, 0, 3 from the back, and the sign goes in front.
    quint64 u = negative ? 0 - quint64(n) : quint64(n);
    do {
        digits[--i] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        digits[--i] = '-';
    out.append(digits + i, qsizetype(sizeof digits) - i);
}

// The chain's levels joined by "!/" as the nested formats write them: the
// chain without its last "!/".
QByteArrayView insideOf(QByteArrayView chain)
{
    // Drops the last two bytes, so a non-empty chain must end in "!/": "a.zip!/b.tar!/" gives
    // "a.zip!/b.tar".
    return chain.isEmpty() ? chain : chain.first(chain.size() - 2);
}

} // namespace

FoundRowWriter::FoundRowWriter(RowFormat format, bool nested)
    : m_writer(format, nested), m_format(format), m_nested(nested)
{
}

void FoundRowWriter::archiveReached(const Catalogue::FoundRow &row)
{
    m_archive = row.archive;
    m_listed = row.listedAt->toUTC().toString(Qt::ISODate);
    m_state = catalogueStateText(row.state);
    m_listedBytes = m_listed.toUtf8();
    m_stateBytes = m_state.toUtf8();
}

const QByteArray &FoundRowWriter::modifiedText(qint64 modified)
{
    // The empty check covers the first call, when the default m_lastModified of 0 would otherwise
    // match a row modified at 0 and return empty text.
    if (m_lastModifiedText.isEmpty() || modified != m_lastModified) {
        m_lastModified = modified;
        m_lastModifiedText = utcTime(modified).toUtf8();
    }
    return m_lastModifiedText;
}

void FoundRowWriter::append(QByteArray &out, const Catalogue::FoundRow &row)
{
    // Must come before either path, since both read the archive's listed and state text.
    if (row.archive != m_archive)
        archiveReached(row);
    if (appendFast(out, row))
        return;
    const Catalogue::Found found = row.found();
    FoundFile file;
    file.row = found.row();
    file.inner = found.inner;
    file.inside = found.inside;
    file.innermostAt = found.innermostAt;
    file.size = found.size;
    file.modified = found.modified;
    out += m_writer.found(file, m_listed, m_state);
}

bool FoundRowWriter::appendFast(QByteArray &out, const Catalogue::FoundRow &row)
{
    if (m_format == RowFormat::Nul) {
        out.append(row.head).append(row.chain).append(row.folder).append(row.name).append('\0');
        return true;
    }
    // head is the archive label followed by one separator byte, which the column formats leave
    // out.
    const QByteArrayView archive = row.head.first(row.head.size() - 1);
    const bool known = row.size >= 0;
    const Escaped &escaped = escapedIn(m_format);
    const bool plain = escaped.none(row.head) && escaped.none(row.chain) && escaped.none(row.folder)
                       && escaped.none(row.name);
    switch (m_format) {
    case RowFormat::Nul:
        break;
    case RowFormat::Text:
        if (!plain)
            return false;
        out.append(row.head).append(row.chain).append(row.folder).append(row.name).append('\n');
        return true;
    case RowFormat::Tsv:
    case RowFormat::Csv: {
        if (!plain)
            return false;
        const bool csv = m_format == RowFormat::Csv;
        const char sep = csv ? ',' : '\t';
        out.append(archive).append(sep);
        // Nested rows put the chain's levels in their own column; otherwise chain, folder and name
        // run together as the path.
        if (m_nested)
            out.append(insideOf(row.chain)).append(sep);
        else
            out.append(row.chain);
        out.append(row.folder).append(row.name).append(sep);
        if (known) {
            appendNumber(out, row.size);
            out.append(sep).append(modifiedText(row.modified));
        } else {
            // An unknown (negative) size leaves both size and modified empty, so the line still
            // has the cells foundHeader names.
            out.append(sep);
        }
        out.append(sep).append(m_listedBytes).append(sep).append(m_stateBytes);
        out.append(csv ? "\r\n" : "\n");
        return true;
    }
    case RowFormat::Jsonl: {
        // Printable ASCII without quotes or backslashes is written as it is
        // in JSON; a chain's levels are written through the slow path.
        if (!plain || (m_nested && !row.chain.isEmpty()))
            return false;
        // Keys in the order QJsonObject writes them: sorted.
        out.append("{\"archive\":\"").append(archive).append('"');
        if (m_nested)
            out.append(",\"inside\":[]");
        out.append(",\"listed\":\"").append(m_listedBytes).append("\",\"modified\":");
        if (known)
            out.append('"').append(modifiedText(row.modified)).append('"');
        else
            out.append("null");
        // The chain is empty here in nested runs, so there the path is folder and name alone.
        out.append(",\"path\":\"").append(row.chain).append(row.folder).append(row.name).append("\",\"size\":");
        if (known)
            appendNumber(out, row.size);
        else
            out.append("null");
        out.append(",\"state\":\"").append(m_stateBytes).append("\",\"type\":\"file\"}\n");
        return true;
    }
    }
    return false;
}
