// The search's candidate rows read archive by archive, matched by the find
// rules and offered within the search's limits.
#include "CatalogueFinder.h"

#include "FindText.h"
#include "FoldedMatch.h"

#include <algorithm>
#include <limits>

using namespace catalogue_sql;
using namespace catalogue_find;
using namespace folded_match;

RowMatch::RowMatch(const FindText &text, const QString &literal)
    : m_text(text), m_asciiText(isAscii(text.text())), m_literalBytes(literal.toLower().toLatin1()),
      m_literalInOnePart(!literal.contains(QLatin1Char('/'))),
      m_patternBytes(text.text().toLower().toLatin1()),
      m_nameTail(text.hasWildcards() && m_patternBytes.lastIndexOf('*') == 0)
{
}

bool RowMatch::bytesMatch(const RecordedArchive &a, const InnerChain &c, const Folder &f, QByteArrayView name)
{
    const size_t nameSize = size_t(name.size());
    // "*" and a tail as long as the name at most: the name's end.
    if (m_nameTail && nameSize >= size_t(m_patternBytes.size()) - 1)
        return endsFolded(name.data(), nameSize, QByteArrayView(m_patternBytes).sliced(1));
    // A literal without "/" lies within one part of the row (each but the
    // name ends in "/"), and those of the archive, chain and folder were
    // looked at once.
    const bool assembled = !m_literalInOnePart || m_text.hasWildcards();
    if (assembled) {
        m_bytes.assign(a.head.constData(), size_t(a.head.size()));
        m_bytes.append(c.utf8.constData(), size_t(c.utf8.size()));
        m_bytes.append(f.utf8.constData(), size_t(f.utf8.size()));
        m_bytes.append(name.data(), nameSize);
    }
    const bool holds = m_literalInOnePart
                           ? a.holds || c.holds || f.holds || holdsFolded(name.data(), nameSize, m_literalBytes)
                           : holdsFolded(m_bytes.data(), m_bytes.size(), m_literalBytes);
    if (!holds)
        return false;
    if (!m_text.hasWildcards())
        return true;
    // The row, the path inside, or the name; a pattern that begins with "*"
    // matches from a later start only if it matches from the row's.
    const size_t inner = size_t(a.head.size());
    const size_t ownName = m_bytes.size() - nameSize;
    return globFolded(m_bytes, 0, m_patternBytes)
           || (!m_patternBytes.startsWith('*')
               && (globFolded(m_bytes, inner, m_patternBytes) || globFolded(m_bytes, ownName, m_patternBytes)));
}

bool RowMatch::textMatches(const RecordedArchive &a, const InnerChain &c, const Folder &f,
                           QByteArrayView name) const
{
    const QString inner = c.path + f.path + QString::fromUtf8(name);
    return m_text.matches(a.shown + QLatin1Char('/') + inner, inner);
}

bool Catalogue::Finder::prepareRowReads()
{
    // A file of the first version has no inner archives.
    const char *columns = m_catalogue.m_version >= 2 ? "e.id, e.folder, e.name, e.size, e.mtime, e.chain"
                                                     : "e.id, e.folder, e.name, e.size, e.mtime, 0";
    auto sql = [&](const char *rest) { return QByteArray("SELECT ") + columns + rest; };
    // An ASCII text is looked up by its trigrams alone: every name holding
    // it holds each of them, in any case, and the index answers that from
    // its lists without reading a single name. LIKE would read every name
    // the lists offer, which costs more than a plain scan when many do.
    const bool byTrigrams = isAscii(m_literal);
    // The rows whose names may hold the text, whole, in id order: the index
    // leads, each row is fetched by its id as SQLite goes (the ids ascend,
    // so mostly from the page before), far cheaper than reading every row
    // to find a tenth of them.
    sqlite3 *db = m_catalogue.m_db;
    m_names.emplace(db, sql(byTrigrams ? " FROM entry_name n CROSS JOIN entry e ON e.id = n.rowid "
                                         "WHERE entry_name MATCH ? ORDER BY n.rowid"
                                       : " FROM entry_name n CROSS JOIN entry e ON e.id = n.rowid "
                                         "WHERE n.name LIKE ? ORDER BY n.rowid")
                            .constData());
    m_range.emplace(db, sql(" FROM entry e WHERE e.id BETWEEN ? AND ? ORDER BY e.id").constData());
    m_one.emplace(db, sql(" FROM entry e WHERE e.id = ?").constData());
    if (!m_names->ok() || !m_range->ok() || !m_one->ok())
        return failed();
    if (byTrigrams)
        bindText(*m_names, 1, trigramQuery(m_literal));
    else  // "%" and "_" in the text only widen the candidates.
        bindText(*m_names, 1, QLatin1Char('%') + m_literal + QLatin1Char('%'));
    return true;
}

bool Catalogue::Finder::offerRows()
{
    for (const RecordedArchive &a : m_archives) {
        if (m_stop)
            break;
        if (a.count == 0)
            continue;
        const qint64 last = a.first + a.count - 1;
        const Candidate from = std::lower_bound(m_inFolders.cbegin(), m_inFolders.cend(), a.first);
        const Candidate to = std::upper_bound(from, m_inFolders.cend(), last);
        // Every row a candidate, or more than one in eight looked up by its
        // id: one pass over the archive's rows costs less.
        const bool whole =
            a.whole || !m_wideFolders.isEmpty() || !m_wideChains.isEmpty() || (to - from) * 8 > a.count;
        if (whole ? !readWhole(a) : !readCandidates(a, from, to))
            return false;
    }
    return !m_namesFailed || failed();
}

// Every row read counts, a candidate or not: one of a pass over an archive
// as one, one the name index led to as two, one looked up by its id alone
// as eight.
bool Catalogue::Finder::mayRead(int weight)
{
    if (m_limits.examined >= 0 && m_examined + weight > m_limits.examined) {
        m_limits.cut = m_stop = true;
        return false;
    }
    m_examined += weight;
    return true;
}

// Whether `m_names` holds a row from `first` to `last`; rows before `first`
// (of no archive) are passed over.
bool Catalogue::Finder::nameWithin(qint64 first, qint64 last)
{
    for (;;) {
        if (!m_nameHeld) {
            if (!m_namesLeft || m_stop || !mayRead(2))
                return false;
            const int rc = m_names->step();
            m_nameHeld = rc == SQLITE_ROW;
            m_namesLeft = m_nameHeld;
            m_namesFailed = rc != SQLITE_ROW && rc != SQLITE_DONE;
            if (!m_nameHeld)
                return false;
        }
        const qint64 id = sqlite3_column_int64(*m_names, 0);
        if (id >= first)
            return id <= last;
        m_nameHeld = false;
    }
}

// Each row is matched by the rules as it comes.
bool Catalogue::Finder::readWhole(const RecordedArchive &a)
{
    const qint64 last = a.first + a.count - 1;
    Statement &range = *m_range;
    sqlite3_bind_int64(range, 1, a.first);
    sqlite3_bind_int64(range, 2, last);
    int rc = SQLITE_DONE;
    while (!m_stop && mayRead(1) && (rc = range.step()) == SQLITE_ROW)
        offer(range, a);
    range.reset();
    if (!m_stop && rc != SQLITE_DONE)
        return failed();
    // Its rows the name index holds were read with it.
    while (nameWithin(a.first, last))
        m_nameHeld = false;
    return true;
}

// The rows the name index leads to and those of the folders and chains
// found, merged in id order.
bool Catalogue::Finder::readCandidates(const RecordedArchive &a, Candidate from, Candidate to)
{
    const qint64 last = a.first + a.count - 1;
    Statement &one = *m_one;
    Candidate it = from;
    while (!m_stop) {
        const qint64 none = std::numeric_limits<qint64>::max();
        const qint64 named = nameWithin(a.first, last) ? sqlite3_column_int64(*m_names, 0) : none;
        const qint64 placed = it != to ? *it : none;
        if (named == none && placed == none)
            break;
        if (named <= placed) {
            offer(*m_names, a);
            m_nameHeld = false;
            if (placed == named)
                ++it;
            continue;
        }
        ++it;
        if (!mayRead(8))
            break;
        sqlite3_bind_int64(one, 1, placed);
        const int rc = one.step();
        if (rc == SQLITE_ROW)
            offer(one, a);
        one.reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return failed();
    }
    return !m_namesFailed || failed();
}

void Catalogue::Finder::offer(sqlite3_stmt *st, const RecordedArchive &a)
{
    const auto folder = m_folders.constFind(sqlite3_column_int64(st, 1));
    const Folder &f = folder == m_folders.cend() ? m_noFolder : folder.value();
    const char *nameText = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
    const QByteArrayView name(nameText, sqlite3_column_bytes(st, 2));
    const qint64 chainId = sqlite3_column_int64(st, 5);
    const auto chain = chainId == 0 ? m_chains.cend() : m_chains.constFind(chainId);
    const InnerChain &c = chain == m_chains.cend() ? m_noChain : chain.value();
    const bool asciiRow = m_match.asciiText() && a.headAscii && (chainId == 0 || c.ascii) && f.ascii
                          && isAscii(name.data(), int(name.size()));
    if (!(asciiRow ? m_match.bytesMatch(a, c, f, name) : m_match.textMatches(a, c, f, name)))
        return;
    if (m_limits.rows >= 0 && m_offered == m_limits.rows) {
        m_limits.moreRows = m_stop = true;
        return;
    }
    ++m_offered;
    FoundRow row;
    row.head = QByteArrayView(a.head);
    row.chain = QByteArrayView(c.utf8);
    row.folder = QByteArrayView(f.utf8);
    row.name = name;
    row.size = sqlite3_column_type(st, 3) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 3);
    row.modified = sqlite3_column_int64(st, 4);
    row.archive = &a.shown;
    row.listedAt = &a.listedAt;
    row.state = a.state;
    row.inside = &c.inside;
    m_each(row);
}
