// Finding recorded rows by the find bar's rules without reading every row:
// the search's outline, and the candidates gathered by folder and chain.
#include "CatalogueFinder.h"

#include "FindText.h"
#include "FoldedMatch.h"

#include <algorithm>

using namespace catalogue_sql;
using namespace catalogue_find;
using namespace folded_match;

namespace {

// Whether `path` ends with the literal's start, so that the literal may run
// on from it.
bool endsWithStartOf(const QString &path, const QString &literal)
{
    for (qsizetype k = 1; k < literal.size(); ++k)
        if (path.endsWith(QStringView(literal).left(k), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

bool Catalogue::find(const FindText &text, const std::function<void(const Found &found)> &each,
                     QString &problem)
{
    Limits limits;
    return find(text, each, problem, limits);
}

Catalogue::Found Catalogue::FoundRow::found() const
{
    Found f;
    f.archive = *archive;
    f.inside = *inside;
    const QString chainText = QString::fromUtf8(chain);
    f.innermostAt = chainText.size();
    f.inner = chainText + QString::fromUtf8(folder) + QString::fromUtf8(name);
    f.size = size;
    f.modified = modified;
    f.listedAt = *listedAt;
    f.state = state;
    return f;
}

bool Catalogue::find(const FindText &text, const std::function<void(const Found &found)> &each,
                     QString &problem, Limits &limits)
{
    return findRows(text, [&](const FoundRow &row) { each(row.found()); }, problem, limits);
}

bool Catalogue::findRows(const FindText &text, const std::function<void(const FoundRow &row)> &each,
                         QString &problem, Limits &limits)
{
    limits.moreRows = limits.cut = false;
    Finder finder(*this, text, each, limits, problem);
    if (!finder.beginReading() || !finder.readArchives() || !finder.readInnerArchives()
        || !finder.gatherByFolder())
        return false;
    finder.gatherByChain();
    finder.planByName();
    return finder.prepareRowReads() && finder.offerRows();
}

bool Catalogue::holdsNestedListings()
{
    if (!m_db)
        return false;
    Statement st(m_db, "SELECT EXISTS (SELECT 1 FROM archive WHERE depth > 0)");
    return st.ok() && st.step() == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
}

Catalogue::Finder::Finder(Catalogue &catalogue, const FindText &text,
                          const std::function<void(const FoundRow &row)> &each, Limits &limits,
                          QString &problem)
    : m_catalogue(catalogue), m_text(text), m_each(each), m_limits(limits), m_problem(problem),
      m_literal(text.longestLiteral()), m_match(text, m_literal)
{
}

Catalogue::Finder::ReadTransaction::~ReadTransaction()
{
    if (catalogue)
        catalogue->exec("COMMIT");
}

bool Catalogue::Finder::failed()
{
    m_problem = QStringLiteral("The catalogue %1 cannot be read: %2")
                    .arg(m_catalogue.m_path, QString::fromUtf8(sqlite3_errmsg(m_catalogue.m_db)));
    return false;
}

bool Catalogue::Finder::beginReading()
{
    if (!m_catalogue.m_db)
        return failed();
    // One read transaction: what another program records meanwhile is not
    // half seen.
    if (!m_catalogue.exec("BEGIN"))
        return failed();
    m_reading.catalogue = &m_catalogue;
    return true;
}

bool Catalogue::Finder::readArchives()
{
    Statement st(m_catalogue.m_db, "SELECT path, shown, size, mtime_ns, ctime_ns, device, inode, listed_at, "
                                   "first_row, row_count FROM archive ORDER BY first_row");
    int rc;
    while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
        RecordedArchive a;
        const Identity now = Identity::ofBytes(columnBlob(st, 0));
        a.shown = columnText(st, 1);
        a.state = !now.exists ? State::Gone : now.sameAs(st, 2) ? State::Unchanged : State::Changed;
        a.listedAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, 7)).toLocalTime();
        a.first = sqlite3_column_int64(st, 8);
        a.count = sqlite3_column_int64(st, 9);
        // The literal within the archive's own path, or running from it
        // into the path inside.
        const QString head = a.shown + QLatin1Char('/');
        a.head = head.toUtf8();
        a.headAscii = isAscii(a.head);
        a.holds = !m_literal.isEmpty() && head.contains(m_literal, Qt::CaseInsensitive);
        a.whole = m_literal.isEmpty() || a.holds || endsWithStartOf(head, m_literal);
        m_archives.append(a);
        m_recordedRows += a.count;
    }
    if (!st.ok() || rc != SQLITE_DONE)
        return failed();
    return true;
}

bool Catalogue::Finder::readInnerArchives()
{
    QHash<qint64, Chain> read;
    if (!m_catalogue.readChains(read))
        return failed();
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        const QByteArray utf8 = it->text.toUtf8();
        const bool holds = !m_literal.isEmpty() && it->text.contains(m_literal, Qt::CaseInsensitive);
        m_chains.insert(it.key(), InnerChain{{it->text, utf8, isAscii(utf8), holds}, it->inside});
    }
    return true;
}

// Rows gathered to be looked up one by one: too many when a pass over
// every row costs less, or when looking them all up would take more than
// the search may read (each lookup counts as eight). The archives are then
// read whole, in order, as far as the search may go.
bool Catalogue::Finder::tooManyToGather(size_t gathered) const
{
    return qint64(gathered) * 8 > m_recordedRows
           || (m_limits.examined >= 0 && qint64(gathered) * 8 > m_limits.examined);
}

bool Catalogue::Finder::gatherByFolder()
{
    const qsizetype slash = m_literal.lastIndexOf(QLatin1Char('/'));
    Statement st(m_catalogue.m_db, "SELECT id, path FROM folder");
    Statement inFolder(m_catalogue.m_db, "SELECT id FROM entry WHERE folder = ?");
    int rc;
    while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(st, 0);
        const QString path = columnText(st, 1);
        const QByteArray utf8 = path.toUtf8();
        const bool holds = !m_literal.isEmpty() && path.contains(m_literal, Qt::CaseInsensitive);
        m_folders.insert(id, Folder{path, utf8, isAscii(utf8), holds});
        // Within the folder's path, or from its end into the name. With no
        // literal every archive is read whole anyway.
        if (m_literal.isEmpty()
            || !(holds || (slash >= 0 && path.endsWith(QStringView(m_literal).left(slash + 1), Qt::CaseInsensitive))))
            continue;
        if (!m_wideFolders.isEmpty()) {
            m_wideFolders.insert(id);
            continue;
        }
        sqlite3_bind_int64(inFolder, 1, id);
        while (!tooManyToGather(m_inFolders.size()) && inFolder.step() == SQLITE_ROW)
            m_inFolders.push_back(sqlite3_column_int64(inFolder, 0));
        inFolder.reset();
        if (tooManyToGather(m_inFolders.size())) {
            // Folder by folder again, without their rows.
            m_inFolders.clear();
            st.reset();
            m_wideFolders.insert(-1);
        }
    }
    if (!st.ok() || rc != SQLITE_DONE)
        return failed();
    return true;
}

// Within a chain of inner archives, or from its end on: every row inside.
void Catalogue::Finder::gatherByChain()
{
    if (!m_literal.isEmpty() && !m_chains.isEmpty()) {
        Statement inChain(m_catalogue.m_db, "SELECT id FROM entry WHERE chain = ?1 AND chain != 0");
        std::vector<qint64> chainRows;
        QSet<qint64> found;
        for (auto it = m_chains.cbegin(); it != m_chains.cend(); ++it) {
            if (!it->path.contains(m_literal, Qt::CaseInsensitive) && !endsWithStartOf(it->path, m_literal))
                continue;
            found.insert(it.key());
            if (tooManyToGather(chainRows.size()))
                continue;
            sqlite3_bind_int64(inChain, 1, it.key());
            while (!tooManyToGather(chainRows.size()) && inChain.step() == SQLITE_ROW)
                chainRows.push_back(sqlite3_column_int64(inChain, 0));
            inChain.reset();
        }
        // Too many to gather: they are taken as the archives are read whole.
        if (tooManyToGather(chainRows.size()))
            m_wideChains = found;
        else
            m_inFolders.insert(m_inFolders.end(), chainRows.begin(), chainRows.end());
    }
    std::sort(m_inFolders.begin(), m_inFolders.end());
}

// Within the name (a name holds no "/"): looked up in the trigram index.
// Fewer than three characters have no trigram: every row is read.
void Catalogue::Finder::planByName()
{
    const bool byName = !m_literal.isEmpty() && !m_literal.contains(QLatin1Char('/'));
    const bool indexed = m_literal.size() >= 3;
    if (byName && !indexed) {
        for (RecordedArchive &a : m_archives)
            a.whole = true;
    }
    m_namesLeft = byName && indexed;
}
