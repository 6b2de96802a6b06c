// Finding recorded rows by the find bar's rules without reading every row.
#include "CatalogueSql.h"

#include "FindText.h"
#include "FoldedMatch.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace catalogue_sql;
using namespace folded_match;

namespace {
struct RecordedArchive {
    QString shown;
    QByteArray head;  // shown + "/", UTF-8
    bool headAscii = false;
    qint64 first = 0, count = 0;
    QDateTime listedAt;
    Catalogue::State state = Catalogue::State::Unchanged;
    bool whole = false;  // every row is a candidate
    bool holds = false;  // the literal, within its path
};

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
    bool stop = false;
    auto failed = [&] {
        problem = QStringLiteral("The catalogue %1 cannot be read: %2")
                      .arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    };
    if (!m_db)
        return failed();
    // One read transaction: what another program records meanwhile is not
    // half seen.
    if (!exec("BEGIN"))
        return failed();
    struct EndRead {
        Catalogue *c;
        ~EndRead() { c->exec("COMMIT"); }
    } endRead{this};

    // The literal part every match holds; rows are looked up by it, then
    // every candidate is matched by the rules themselves.
    const QString literal = text.longestLiteral();
    QVector<RecordedArchive> archives;
    {
        Statement st(m_db, "SELECT path, shown, size, mtime_ns, ctime_ns, device, inode, listed_at, "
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
            a.holds = !literal.isEmpty() && head.contains(literal, Qt::CaseInsensitive);
            a.whole = literal.isEmpty() || a.holds;
            for (qsizetype k = 1; !a.whole && k < literal.size(); ++k)
                a.whole = head.endsWith(QStringView(literal).left(k), Qt::CaseInsensitive);
            archives.append(a);
        }
        if (!st.ok() || rc != SQLITE_DONE)
            return failed();
    }
    struct Folder {
        QString path;
        QByteArray utf8;
        bool ascii = false;
        bool holds = false;  // the literal, within it
    };
    QHash<qint64, Folder> folders;
    // The inner archives, each with its chain's text as a folder has its path.
    struct InnerChain : Folder {
        QStringList inside;
    };
    QHash<qint64, InnerChain> chains;
    {
        QHash<qint64, Chain> read;
        if (!readChains(read))
            return failed();
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            const QByteArray utf8 = it->text.toUtf8();
            const bool holds = !literal.isEmpty() && it->text.contains(literal, Qt::CaseInsensitive);
            chains.insert(it.key(), InnerChain{{it->text, utf8, isAscii(utf8), holds}, it->inside});
        }
    }
    // Candidates of the folder's path, gathered whole; those of the name,
    // read in id order as the archives are reached, so that a search with a
    // limit stops reading where it stops offering.
    std::vector<qint64> inFolders;
    // Folders whose rows are too many to gather: their rows are found as
    // the archives are read whole.
    QSet<qint64> wideFolders;
    qint64 recordedRows = 0;
    for (const RecordedArchive &a : archives)
        recordedRows += a.count;
    // Rows gathered to be looked up one by one: too many when a pass over
    // every row costs less, or when looking them all up would take more
    // than the search may read (each lookup counts as eight, below). The
    // archives are then read whole, in order, as far as the search may go.
    auto tooManyToGather = [&](size_t gathered) {
        return qint64(gathered) * 8 > recordedRows
               || (limits.examined >= 0 && qint64(gathered) * 8 > limits.examined);
    };
    {
        const qsizetype slash = literal.lastIndexOf(QLatin1Char('/'));
        Statement st(m_db, "SELECT id, path FROM folder");
        Statement inFolder(m_db, "SELECT id FROM entry WHERE folder = ?");
        int rc;
        while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(st, 0);
            const QString path = columnText(st, 1);
            const QByteArray utf8 = path.toUtf8();
            const bool holds = !literal.isEmpty() && path.contains(literal, Qt::CaseInsensitive);
            folders.insert(id, Folder{path, utf8, isAscii(utf8), holds});
            // Within the folder's path, or from its end into the name. With
            // no literal every archive is read whole anyway.
            if (literal.isEmpty()
                || !(path.contains(literal, Qt::CaseInsensitive)
                     || (slash >= 0 && path.endsWith(QStringView(literal).left(slash + 1), Qt::CaseInsensitive))))
                continue;
            if (!wideFolders.isEmpty()) {
                wideFolders.insert(id);
                continue;
            }
            sqlite3_bind_int64(inFolder, 1, id);
            while (!tooManyToGather(inFolders.size()) && inFolder.step() == SQLITE_ROW)
                inFolders.push_back(sqlite3_column_int64(inFolder, 0));
            inFolder.reset();
            if (tooManyToGather(inFolders.size())) {
                // Folder by folder again, without their rows.
                inFolders.clear();
                st.reset();
                wideFolders.insert(-1);
            }
        }
        if (!st.ok() || rc != SQLITE_DONE)
            return failed();
    }
    // Within a chain of inner archives, or from its end on: every row inside.
    QSet<qint64> wideChains;
    if (!literal.isEmpty() && !chains.isEmpty()) {
        Statement inChain(m_db, "SELECT id FROM entry WHERE chain = ?1 AND chain != 0");
        std::vector<qint64> chainRows;
        QSet<qint64> found;
        for (auto it = chains.cbegin(); it != chains.cend(); ++it) {
            bool holds = it->path.contains(literal, Qt::CaseInsensitive);
            for (qsizetype k = 1; !holds && k < literal.size(); ++k)
                holds = it->path.endsWith(QStringView(literal).left(k), Qt::CaseInsensitive);
            if (!holds)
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
            wideChains = found;
        else
            inFolders.insert(inFolders.end(), chainRows.begin(), chainRows.end());
    }
    std::sort(inFolders.begin(), inFolders.end());
    // Within the name (a name holds no "/"): looked up in the trigram index.
    // Fewer than three characters have no trigram: every row is read.
    const bool byName = !literal.isEmpty() && !literal.contains(QLatin1Char('/'));
    const bool indexed = literal.size() >= 3;
    if (byName && !indexed) {
        for (RecordedArchive &a : archives)
            a.whole = true;
    }
    // An ASCII text is looked up by its trigrams alone: every name holding
    // it holds each of them, in any case, and the index answers that from
    // its lists without reading a single name. LIKE would read every name
    // the lists offer, which costs more than a plain scan when many do.
    const bool byTrigrams = isAscii(literal);
    // A file of the first version has no inner archives.
    const char *columns = m_version >= 2 ? "e.id, e.folder, e.name, e.size, e.mtime, e.chain"
                                         : "e.id, e.folder, e.name, e.size, e.mtime, 0";
    auto sql = [&](const char *rest) { return QByteArray("SELECT ") + columns + rest; };
    // The rows whose names may hold the text, whole, in id order: the index
    // leads, each row is fetched by its id as SQLite goes (the ids ascend,
    // so mostly from the page before), far cheaper than reading every row
    // to find a tenth of them.
    Statement names(m_db, sql(byTrigrams ? " FROM entry_name n CROSS JOIN entry e ON e.id = n.rowid "
                                           "WHERE entry_name MATCH ? ORDER BY n.rowid"
                                         : " FROM entry_name n CROSS JOIN entry e ON e.id = n.rowid "
                                           "WHERE n.name LIKE ? ORDER BY n.rowid")
                              .constData());
    Statement range(m_db, sql(" FROM entry e WHERE e.id BETWEEN ? AND ? ORDER BY e.id").constData());
    Statement one(m_db, sql(" FROM entry e WHERE e.id = ?").constData());
    if (!names.ok() || !range.ok() || !one.ok())
        return failed();
    if (byTrigrams)
        bindText(names, 1, trigramQuery(literal));
    else  // "%" and "_" in the text only widen the candidates.
        bindText(names, 1, QLatin1Char('%') + literal + QLatin1Char('%'));

    // Most rows are plain ASCII: when the text is too, a row is matched on
    // its bytes, before any text is made of it.
    const bool asciiText = isAscii(text.text());
    const QByteArray literalBytes = literal.toLower().toLatin1();
    const bool literalInOnePart = !literal.contains(QLatin1Char('/'));
    const QByteArray patternBytes = text.text().toLower().toLatin1();
    // "*.csv": only the end of a row decides.
    const bool nameTail = text.hasWildcards() && patternBytes.lastIndexOf('*') == 0;
    std::string bytes;
    const Folder noFolder;
    const InnerChain noChain;
    qint64 offered = 0, examined = 0;
    // Every row read counts, a candidate or not: one of a pass over an
    // archive as one, one the name index led to as two, one looked up by
    // its id alone as eight.
    auto mayRead = [&](int weight) {
        if (limits.examined >= 0 && examined + weight > limits.examined) {
            limits.cut = stop = true;
            return false;
        }
        examined += weight;
        return true;
    };
    auto offer = [&](sqlite3_stmt *st, const RecordedArchive &a) {
        const auto folder = folders.constFind(sqlite3_column_int64(st, 1));
        const Folder &f = folder == folders.cend() ? noFolder : folder.value();
        const char *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
        const int nameSize = sqlite3_column_bytes(st, 2);
        const qint64 chainId = sqlite3_column_int64(st, 5);
        const auto chain = chainId == 0 ? chains.cend() : chains.constFind(chainId);
        const InnerChain &c = chain == chains.cend() ? noChain : chain.value();
        bool matched = false;
        const bool asciiRow =
            asciiText && a.headAscii && (chainId == 0 || c.ascii) && f.ascii && isAscii(name, nameSize);
        if (asciiRow && nameTail && size_t(nameSize) >= size_t(patternBytes.size()) - 1) {
            // "*" and a tail as long as the name at most: the name's end.
            if (!endsFolded(name, size_t(nameSize), QByteArrayView(patternBytes).sliced(1)))
                return;
            matched = true;
        } else if (asciiRow) {
            // A literal without "/" lies within one part of the row (each
            // but the name ends in "/"), and those of the archive, chain
            // and folder were looked at once.
            const bool assembled = !literalInOnePart || text.hasWildcards();
            if (assembled) {
                bytes.assign(a.head.constData(), size_t(a.head.size()));
                bytes.append(c.utf8.constData(), size_t(c.utf8.size()));
                bytes.append(f.utf8.constData(), size_t(f.utf8.size()));
                bytes.append(name, size_t(nameSize));
            }
            const bool holds = literalInOnePart ? a.holds || c.holds || f.holds
                                                      || holdsFolded(name, size_t(nameSize), literalBytes)
                                                : holdsFolded(bytes.data(), bytes.size(), literalBytes);
            if (!holds)
                return;
            if (text.hasWildcards()) {
                // The row, the path inside, or the name; a pattern that
                // begins with "*" matches from a later start only if it
                // matches from the row's.
                const size_t inner = size_t(a.head.size());
                const size_t ownName = bytes.size() - size_t(nameSize);
                if (!globFolded(bytes, 0, patternBytes)
                    && (patternBytes.startsWith('*')
                        || (!globFolded(bytes, inner, patternBytes) && !globFolded(bytes, ownName, patternBytes))))
                    return;
            }
            matched = true;
        }
        if (!matched) {
            const QString inner = c.path + f.path + QString::fromUtf8(name, nameSize);
            if (!text.matches(a.shown + QLatin1Char('/') + inner, inner))
                return;
        }
        if (limits.rows >= 0 && offered == limits.rows) {
            limits.moreRows = stop = true;
            return;
        }
        ++offered;
        FoundRow row;
        row.head = QByteArrayView(a.head);
        row.chain = QByteArrayView(c.utf8);
        row.folder = QByteArrayView(f.utf8);
        row.name = QByteArrayView(name, nameSize);
        row.size = sqlite3_column_type(st, 3) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 3);
        row.modified = sqlite3_column_int64(st, 4);
        row.archive = &a.shown;
        row.listedAt = &a.listedAt;
        row.state = a.state;
        row.inside = &c.inside;
        each(row);
    };
    bool namesLeft = byName && indexed;
    bool nameHeld = false;  // `names` holds a row not yet taken
    bool namesFailed = false;
    // Whether `names` holds a row from `first` to `last`; rows before
    // `first` (of no archive) are passed over.
    auto nameWithin = [&](qint64 first, qint64 last) {
        for (;;) {
            if (!nameHeld) {
                if (!namesLeft || stop || !mayRead(2))
                    return false;
                const int rc = names.step();
                nameHeld = rc == SQLITE_ROW;
                namesLeft = nameHeld;
                namesFailed = rc != SQLITE_ROW && rc != SQLITE_DONE;
                if (!nameHeld)
                    return false;
            }
            const qint64 id = sqlite3_column_int64(names, 0);
            if (id >= first)
                return id <= last;
            nameHeld = false;
        }
    };
    for (const RecordedArchive &a : archives) {
        if (stop)
            break;
        if (a.count == 0)
            continue;
        const qint64 last = a.first + a.count - 1;
        const auto from = std::lower_bound(inFolders.cbegin(), inFolders.cend(), a.first);
        const auto to = std::upper_bound(from, inFolders.cend(), last);
        // Every row a candidate, or more than one in eight looked up by its
        // id: one pass over the archive's rows costs less. Each row is
        // matched by the rules as it comes.
        if (a.whole || !wideFolders.isEmpty() || !wideChains.isEmpty() || (to - from) * 8 > a.count) {
            sqlite3_bind_int64(range, 1, a.first);
            sqlite3_bind_int64(range, 2, last);
            int rc = SQLITE_DONE;
            while (!stop && mayRead(1) && (rc = range.step()) == SQLITE_ROW)
                offer(range, a);
            range.reset();
            if (!stop && rc != SQLITE_DONE)
                return failed();
            // Its rows the name index holds were read with it.
            while (nameWithin(a.first, last))
                nameHeld = false;
            continue;
        }
        // The rows the name index leads to and those of the folders and
        // chains found, merged in id order.
        auto it = from;
        while (!stop) {
            const qint64 none = std::numeric_limits<qint64>::max();
            const qint64 named = nameWithin(a.first, last) ? sqlite3_column_int64(names, 0) : none;
            const qint64 placed = it != to ? *it : none;
            if (named == none && placed == none)
                break;
            if (named <= placed) {
                offer(names, a);
                nameHeld = false;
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
        if (namesFailed)
            return failed();
    }
    return !namesFailed || failed();
}

bool Catalogue::holdsNestedListings()
{
    if (!m_db)
        return false;
    Statement st(m_db, "SELECT EXISTS (SELECT 1 FROM archive WHERE depth > 0)");
    return st.ok() && st.step() == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
}
