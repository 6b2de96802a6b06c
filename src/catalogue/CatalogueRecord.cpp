// Recording an archive's listing and giving it back while it still holds.
#include "CatalogueSql.h"

#include "ArchiveAccount.h"

#include <QHash>
#include <QVector>

using namespace catalogue_sql;

namespace {

// The inner path split at its last "/": folder (with its "/") and name.
void splitInner(const QString &inner, QString &folder, QString &name)
{
    // Without a "/", slash is -1: "a.txt" gives folder "" and name "a.txt", and "d/e/a.txt" gives
    // "d/e/" and "a.txt", so folder + name is the inner path again.
    const qsizetype slash = inner.lastIndexOf(QLatin1Char('/'));
    folder = inner.left(slash + 1);
    name = inner.mid(slash + 1);
}

} // namespace

// Fills chains with each chain id's levels and their joined text. A catalogue below version 2 has
// no chains to read, leaves the map empty and still counts as read.
bool Catalogue::readChains(QHash<qint64, Chain> &chains)
{
    chains.clear();
    if (m_version < 2)
        return true;
    // An inner archive is recorded after the one holding it: in id order
    // every outer chain is known before the chains within it.
    Statement st(m_db, "SELECT id, outer_chain, path FROM chain ORDER BY id");
    int rc;
    while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
        // An outer id of 0, or one not yet in the map, yields an empty Chain. With rows (1, 0,
        // "a.zip") and (2, 1, "b.tar"), chain 2 gets levels a.zip and b.tar and the text
        // "a.zip!/b.tar!/".
        Chain chain = chains.value(sqlite3_column_int64(st, 1));
        const QString path = columnText(st, 2);
        chain.inside << path;
        chain.text += path + QLatin1String("!/");
        chains.insert(sqlite3_column_int64(st, 0), chain);
    }
    // False when the statement failed to prepare or a step stopped on anything but the end.
    return st.ok() && rc == SQLITE_DONE;
}

// Gives back the stored listing when the archive on disk still matches what was recorded; false
// means the caller lists the archive itself.
bool Catalogue::recall(const QString &archive, const ListingSettings &settings,
                       const std::function<void(const FoundFile &file)> &appendFile,
                       ArchiveAccount &account)
{
    // The pending identity is taken before any early return. A following remember() of the same
    // archive therefore records the file as it was when its listing began.
    delete m_pending;
    m_pending = new Pending{archive, normalEncoding(settings.namesEncoding), Identity::of(archive)};
    // Nothing is recalled while reuse is off, while the catalogue has a problem, or when the
    // archive is not a regular file, but the pending record above is still kept.
    if (!m_db || !m_reuse || !m_problem.isEmpty() || !m_pending->identity.exists)
        return false;
    Statement st(m_db, "SELECT size, mtime_ns, ctime_ns, device, inode, names_encoding, depth, "
                       "listed_at, account, first_row, row_count FROM archive WHERE path = ?");
    if (!st.ok())
        return false;
    bindBlob(st, 1, m_pending->identity.path);
    // The archive must match in size, both times, device and inode (columns 0 to 4), and must have
    // been listed with the same names encoding and nesting depth; any difference means listing it
    // again.
    if (st.step() != SQLITE_ROW || !m_pending->identity.sameAs(st, 0)
        || columnText(st, 5) != m_pending->namesEncoding || sqlite3_column_int(st, 6) != settings.nestedDepth)
        return false;
    ArchiveAccount said;
    if (!ArchiveAccount::fromBytes(columnBlob(st, 8), said))
        return false;
    // listed_at holds milliseconds since the epoch, as remember() writes it.
    const QDateTime listedAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, 7)).toLocalTime();
    const qint64 first = sqlite3_column_int64(st, 9), count = sqlite3_column_int64(st, 10);

    // Read whole before any is handed on: a failure gives back nothing.
    // An archive's rows share a few folders: each folder's text is looked
    // up once, not joined into every row.
    Statement rows(m_db, "SELECT folder, name, size, mtime, chain FROM entry "
                         "WHERE id BETWEEN ? AND ? ORDER BY id");
    Statement folderOf(m_db, "SELECT path FROM folder WHERE id = ?");
    QHash<qint64, Chain> chains;
    // Chains are read only when nesting is allowed; with depth 0, a row that names a chain fails
    // the lookup below.
    if (!rows.ok() || !folderOf.ok() || (settings.nestedDepth > 0 && !readChains(chains)))
        return false;
    QHash<qint64, QString> folders;
    sqlite3_bind_int64(rows, 1, first);
    // An archive's rows have consecutive ids, so first 42 with count 3 reads ids 42 to 44, and a
    // count of 0 gives an empty range.
    sqlite3_bind_int64(rows, 2, first + count - 1);
    QVector<FoundFile> files;
    files.reserve(int(count));
    const QString head = archive + QLatin1Char('/');
    qint64 lastFolder = -1;
    QString folder;
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        const qint64 folderId = sqlite3_column_int64(rows, 0);
        // Rows of one folder mostly come together, so the last folder's text is reused with no
        // hash lookup; other folders come from the cache or from one query each.
        if (folderId != lastFolder) {
            auto known = folders.constFind(folderId);
            if (known == folders.cend()) {
                sqlite3_bind_int64(folderOf, 1, folderId);
                if (folderOf.step() != SQLITE_ROW)
                    return false;
                known = folders.insert(folderId, columnText(folderOf, 0));
                // Reset also clears the binding, so the statement can run again for the next
                // folder.
                folderOf.reset();
            }
            folder = known.value();
            lastFolder = folderId;
        }
        FoundFile file;
        file.inner = folder + columnText(rows, 1);
        // Chain 0 means the file lies directly in the archive. Otherwise the chain's text goes in
        // front, and innermostAt marks where the innermost path starts: with text "a.zip!/" and
        // inner "d/f.txt", inner becomes "a.zip!/d/f.txt" and innermostAt is 7.
        if (const qint64 chain = sqlite3_column_int64(rows, 4)) {
            const auto it = chains.constFind(chain);
            if (it == chains.cend())
                return false;
            file.inside = it->inside;
            file.innermostAt = it->text.size();
            file.inner.prepend(it->text);
        }
        file.row = head + file.inner;
        // A NULL size, which remember() writes for a negative size, comes back as -1.
        file.size = sqlite3_column_type(rows, 2) == SQLITE_NULL ? -1 : sqlite3_column_int64(rows, 2);
        file.modified = sqlite3_column_int64(rows, 3);
        files.append(std::move(file));
    }
    // Fewer rows than recorded, or a step error, gives back nothing, so appendFile is not called
    // for a partial listing.
    if (rc != SQLITE_DONE || files.size() != count)
        return false;
    for (const FoundFile &file : files)
        appendFile(file);
    // The account read from the catalogue is marked as recalled, with its original listing time,
    // before it replaces the caller's.
    said.setRecalled(listedAt);
    account = said;
    return true;
}

// Returns the folder's id, adding the path first if needed, or -1 when either statement fails. The
// SELECT finds the id whether the insert added a row or was ignored.
qint64 Catalogue::folderId(const QString &folder)
{
    Statement add(m_db, "INSERT OR IGNORE INTO folder(path) VALUES (?)");
    bindText(add, 1, folder);
    if (add.step() != SQLITE_DONE)
        return -1;
    Statement get(m_db, "SELECT id FROM folder WHERE path = ?");
    bindText(get, 1, folder);
    return get.step() == SQLITE_ROW ? sqlite3_column_int64(get, 0) : -1;
}

// Works like folderId() for one chain level. A level is looked up by its outer chain id together
// with its path.
qint64 Catalogue::chainId(qint64 outer, const QString &path)
{
    Statement add(m_db, "INSERT OR IGNORE INTO chain(outer_chain, path) VALUES (?, ?)");
    sqlite3_bind_int64(add, 1, outer);
    bindText(add, 2, path);
    if (add.step() != SQLITE_DONE)
        return -1;
    Statement get(m_db, "SELECT id FROM chain WHERE outer_chain = ? AND path = ?");
    sqlite3_bind_int64(get, 1, outer);
    bindText(get, 2, path);
    return get.step() == SQLITE_ROW ? sqlite3_column_int64(get, 0) : -1;
}

// Replaces any recorded listing of the archive with `files` in one transaction; any failure rolls
// back and is recorded through fail().
void Catalogue::remember(const QString &archive, const ListingSettings &settings,
                         const QVector<FoundFile> &files, const ArchiveAccount &account)
{
    if (!m_db || !m_problem.isEmpty())
        return;
    // As it was when its listing began, if that was asked.
    const Identity identity = m_pending && m_pending->archive == archive ? m_pending->identity
                                                                        : Identity::of(archive);
    if (!identity.exists || !checkedForWriting())
        return;
    // IMMEDIATE takes the write lock at once, so a conflict shows up here before any row is
    // written.
    if (!exec("BEGIN IMMEDIATE")) {
        fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return;
    }
    // The message is read before ROLLBACK, which could replace it with its own.
    auto rollback = [&] {
        const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
        exec("ROLLBACK");
        fail(why);
    };
    {
        // An earlier listing of the same path is removed first: its entry range, then its archive
        // row.
        Statement old(m_db, "SELECT first_row, row_count FROM archive WHERE path = ?");
        bindBlob(old, 1, identity.path);
        const int rc = old.step();
        if (rc == SQLITE_ROW) {
            // ?1 and ?2 are the old first row and count, so the range runs from first to first +
            // count - 1.
            Statement drop(m_db, "DELETE FROM entry WHERE id BETWEEN ?1 AND ?1 + ?2 - 1");
            sqlite3_bind_int64(drop, 1, sqlite3_column_int64(old, 0));
            sqlite3_bind_int64(drop, 2, sqlite3_column_int64(old, 1));
            Statement dropArchive(m_db, "DELETE FROM archive WHERE path = ?");
            bindBlob(dropArchive, 1, identity.path);
            if (drop.step() != SQLITE_DONE || dropArchive.step() != SQLITE_DONE)
                return rollback();
        } else if (rc != SQLITE_DONE) {
            return rollback();
        }
    }
    // An archive's rows take consecutive ids, so the archive needs only its
    // first and how many.
    qint64 first = 1;
    {
        // New ids follow the largest in use, or start at 1 on an empty table. With a largest id of
        // 41 and three files, the rows take 42, 43 and 44.
        Statement top(m_db, "SELECT coalesce(max(id), 0) + 1 FROM entry");
        if (top.step() != SQLITE_ROW)
            return rollback();
        first = sqlite3_column_int64(top, 0);
    }
    {
        Statement add(m_db, "INSERT INTO entry(id, folder, name, size, mtime, chain) VALUES (?, ?, ?, ?, ?, ?)");
        QHash<QString, qint64> folders;
        // Each chain's id by its levels, joined by a character no path holds.
        QHash<QString, qint64> chains;
        qint64 id = first;
        QString folder, name;
        for (const FoundFile &file : files) {
            qint64 chain = 0;
            if (!file.inside.isEmpty()) {
                // NUL separates the levels, so two different level lists do not join into the same
                // key.
                const QString key = file.inside.join(QChar(0));
                auto known = chains.constFind(key);
                if (known == chains.cend()) {
                    // Each level is looked up under the one before, starting from outer 0: levels
                    // a.zip, b.tar give chainId(0, "a.zip"), then chainId(that id, "b.tar").
                    for (const QString &level : file.inside) {
                        chain = chainId(chain, level);
                        if (chain < 0)
                            return rollback();
                    }
                    known = chains.insert(key, chain);
                }
                chain = known.value();
            }
            // Only the innermost path is split; the chain holds the levels around it.
            splitInner(file.innermostPath(), folder, name);
            auto it = folders.find(folder);
            if (it == folders.end()) {
                const qint64 fid = folderId(folder);
                if (fid < 0)
                    return rollback();
                it = folders.insert(folder, fid);
            }
            sqlite3_bind_int64(add, 1, id++);
            sqlite3_bind_int64(add, 2, it.value());
            bindText(add, 3, name);
            // A negative size is stored as NULL, which recall() turns back into -1.
            if (file.size >= 0)
                sqlite3_bind_int64(add, 4, file.size);
            else
                sqlite3_bind_null(add, 4);
            sqlite3_bind_int64(add, 5, file.modified);
            sqlite3_bind_int64(add, 6, chain);
            if (add.step() != SQLITE_DONE)
                return rollback();
            // Clears the bindings before the next row binds its own, so no value carries over.
            add.reset();
        }
    }
    // Indexed in one statement: cheaper than row by row.
    {
        Statement index(m_db, "INSERT INTO entry_name(rowid, name) SELECT id, name FROM entry "
                              "WHERE id BETWEEN ? AND ?");
        sqlite3_bind_int64(index, 1, first);
        // With no files, the range is first to first - 1 and nothing is indexed.
        sqlite3_bind_int64(index, 2, first + files.size() - 1);
        if (index.step() != SQLITE_DONE)
            return rollback();
    }
    // The archive row holds the identity taken before listing, together with the format, encoding,
    // depth, time and the entry range, and it is committed together with the entries.
    Statement put(m_db, "INSERT INTO archive(path, shown, size, mtime_ns, ctime_ns, device, inode, "
                        "format, names_encoding, depth, listed_at, account, first_row, row_count) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindBlob(put, 1, identity.path);
    bindText(put, 2, archive);
    sqlite3_bind_int64(put, 3, identity.size);
    sqlite3_bind_int64(put, 4, identity.mtimeNs);
    sqlite3_bind_int64(put, 5, identity.ctimeNs);
    sqlite3_bind_int64(put, 6, identity.device);
    sqlite3_bind_int64(put, 7, identity.inode);
    bindText(put, 8, account.format());
    bindText(put, 9, normalEncoding(settings.namesEncoding));
    sqlite3_bind_int(put, 10, settings.nestedDepth);
    // Milliseconds since the epoch, read back by recall() as listedAt.
    sqlite3_bind_int64(put, 11, QDateTime::currentMSecsSinceEpoch());
    bindBlob(put, 12, account.toBytes());
    sqlite3_bind_int64(put, 13, first);
    sqlite3_bind_int64(put, 14, files.size());
    if (put.step() != SQLITE_DONE || !exec("COMMIT"))
        return rollback();
}
