#include "Catalogue.h"

#include "ArchiveAccount.h"
#include "FileNameBytes.h"
#include "FindText.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QVector>
#include <sqlite3.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Version 1. Later versions add a step to kMigrations below and a line here.
const char kSchema[] = R"SQL(
CREATE TABLE archive(
  id INTEGER PRIMARY KEY,
  path BLOB NOT NULL UNIQUE,
  shown TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  ctime_ns INTEGER NOT NULL,
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  format TEXT NOT NULL DEFAULT '',
  names_encoding TEXT NOT NULL DEFAULT '',
  depth INTEGER NOT NULL DEFAULT 0,
  listed_at INTEGER NOT NULL,
  account BLOB NOT NULL,
  first_row INTEGER NOT NULL,
  row_count INTEGER NOT NULL);
CREATE TABLE folder(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE);
CREATE TABLE entry(
  id INTEGER PRIMARY KEY,
  folder INTEGER NOT NULL,
  name TEXT NOT NULL,
  size INTEGER,
  mtime INTEGER,
  inside TEXT NOT NULL DEFAULT '');
CREATE INDEX entry_folder ON entry(folder);
CREATE VIRTUAL TABLE entry_name USING fts5(
  name, content='entry', content_rowid='id', tokenize='trigram', detail='none');
CREATE VIEW row_path AS
  SELECT a.shown AS archive, e.inside AS inside, f.path || e.name AS path,
         e.size AS size, e.mtime AS mtime, e.id - a.first_row AS position,
         a.listed_at AS listed_at
  FROM archive a JOIN entry e ON e.id BETWEEN a.first_row AND a.first_row + a.row_count - 1
  JOIN folder f ON f.id = e.folder;
PRAGMA user_version = 1;
)SQL";

// Keeps the name index in step with the rows; dropped while everything is
// forgotten at once, which empties the index in one step instead.
const char kEntryRemoved[] = R"SQL(
CREATE TRIGGER entry_removed AFTER DELETE ON entry BEGIN
  INSERT INTO entry_name(entry_name, rowid, name) VALUES ('delete', old.id, old.name);
END;
)SQL";

// kMigrations[v - 1] takes a catalogue of version v to v + 1.
const std::vector<const char *> kMigrations = {};

// Bound or read texts as UTF-8.
void bindText(sqlite3_stmt *st, int i, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void bindBlob(sqlite3_stmt *st, int i, const QByteArray &bytes)
{
    sqlite3_bind_blob(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                             sqlite3_column_bytes(st, i));
}

QByteArray columnBlob(sqlite3_stmt *st, int i)
{
    const void *data = sqlite3_column_blob(st, i);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(st, i));
}

// A statement finalized however the scope is left.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr); }
    ~Statement() { sqlite3_finalize(m_st); }
    bool ok() const { return m_rc == SQLITE_OK; }
    operator sqlite3_stmt *() const { return m_st; }
    int step() { return sqlite3_step(m_st); }
    void reset()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }

private:
    sqlite3_stmt *m_st = nullptr;
    int m_rc = SQLITE_ERROR;
};

QString normalEncoding(const QString &encoding)
{
    return encoding.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0 ? QString() : encoding;
}

// The inner path split at its last "/": folder (with its "/") and name.
void splitInner(const QString &inner, QString &folder, QString &name)
{
    const qsizetype slash = inner.lastIndexOf(QLatin1Char('/'));
    folder = inner.left(slash + 1);
    name = inner.mid(slash + 1);
}

} // namespace

QString catalogueStateText(Catalogue::State state)
{
    switch (state) {
    case Catalogue::State::Unchanged: return QStringLiteral("unchanged");
    case Catalogue::State::Changed: return QStringLiteral("changed");
    case Catalogue::State::Gone: return QStringLiteral("gone");
    }
    return QString();
}

struct Catalogue::Identity {
    QByteArray path;
    bool exists = false;
    qint64 size = 0, mtimeNs = 0, ctimeNs = 0, device = 0, inode = 0;

    static Identity of(const QString &archive) { return ofBytes(encodeFileNameBytes(archive)); }
    static Identity ofBytes(const QByteArray &path)
    {
        Identity id;
        id.path = path;
        struct stat st {};
        if (::stat(id.path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return id;
        id.exists = true;
        id.size = qint64(st.st_size);
        id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        id.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        id.device = qint64(st.st_dev);
        id.inode = qint64(st.st_ino);
        return id;
    }
    bool sameAs(sqlite3_stmt *st, int first) const
    {
        return exists && sqlite3_column_int64(st, first) == size
               && sqlite3_column_int64(st, first + 1) == mtimeNs
               && sqlite3_column_int64(st, first + 2) == ctimeNs
               && sqlite3_column_int64(st, first + 3) == device
               && sqlite3_column_int64(st, first + 4) == inode;
    }
};

struct Catalogue::Pending {
    QString archive;
    QString namesEncoding;
    Identity identity;
};

Catalogue::Catalogue() = default;

Catalogue::~Catalogue()
{
    close();
}

void Catalogue::close()
{
    delete m_pending;
    m_pending = nullptr;
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool Catalogue::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Catalogue::fail(const QString &what)
{
    if (m_problem.isEmpty())
        m_problem = QStringLiteral("The catalogue %1 could not be written (%2): nothing more is recorded")
                        .arg(m_path, what);
    return false;
}

bool Catalogue::open(const QString &path, Mode mode, QString &problem)
{
    close();
    m_path = path;
    m_problem.clear();
    const QByteArray bytes = encodeFileNameBytes(path);
    if (mode == Mode::Record) {
        // Made here so that it is the user's alone from the start; SQLite
        // gives its journal files the same permissions.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // One thread uses the connection: no locking inside SQLite.
    const int flags = (mode == Mode::Record ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY)
                      | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(bytes.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        problem = QStringLiteral("The catalogue %1 cannot be opened: %2")
                      .arg(path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        close();
        return false;
    }
    // Another program recording into the same file: wait for its archive.
    sqlite3_busy_timeout(m_db, 30000);
    if (!prepareSchema(problem) && mode == Mode::Record) {
        close();
        return false;
    }
    if (!problem.isEmpty()) {
        close();
        return false;
    }
    return true;
}

bool Catalogue::prepareSchema(QString &problem)
{
    const bool readOnly = sqlite3_db_readonly(m_db, "main") == 1;
    // The version and whether anything is there, read at one moment: a
    // program setting the file up meanwhile is seen whole or not at all.
    qint64 objects = 0;
    auto version = [&](int &v) {
        Statement st(m_db, "SELECT user_version, (SELECT count(*) FROM sqlite_schema) FROM pragma_user_version");
        const int rc = st.ok() ? st.step() : sqlite3_errcode(m_db);
        v = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        objects = rc == SQLITE_ROW ? sqlite3_column_int64(st, 1) : 0;
        return rc == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(m_db);
    };
    auto said = [&](const QString &why) {
        problem = QStringLiteral("The catalogue %1 %2").arg(m_path, why);
        return false;
    };
    int v = 0;
    const int rc = version(v);
    if (rc == SQLITE_NOTADB)
        return said(QStringLiteral("is not an SQLite file: left as it is"));
    if (rc == SQLITE_CORRUPT)
        return said(QStringLiteral("is damaged: left as it is"));
    if (rc != SQLITE_OK)
        return said(QStringLiteral("cannot be read: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    if (v > Catalogue::kSchemaVersion)
        return said(QStringLiteral("was made by a newer version of Quillfern: left as it is"));
    if (v == 0 && objects > 0)
        return said(QStringLiteral("is another program's database: left as it is"));
    if (readOnly) {
        if (v == 0)
            return said(QStringLiteral("holds no listings yet"));
        return true;
    }
    if (v > 0) {
        // Checked whole before anything is written into it.
        Statement st(m_db, "PRAGMA quick_check");
        if (!st.ok() || st.step() != SQLITE_ROW || columnText(st, 0) != QLatin1String("ok"))
            return said(QStringLiteral("is damaged: left as it is"));
    }
    if (v == 0 && !exec("PRAGMA journal_mode=WAL"))
        return said(QStringLiteral("cannot be set up: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    exec("PRAGMA synchronous=NORMAL");
    if (!exec("BEGIN IMMEDIATE"))
        return said(QStringLiteral("cannot be written: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    // Another program may have set it up meanwhile.
    bool done = version(v) == SQLITE_OK && (v > 0 || objects == 0);
    if (done && v == 0)
        done = exec(kSchema) && exec(kEntryRemoved);
    for (; done && v > 0 && v < Catalogue::kSchemaVersion; ++v)
        done = exec(kMigrations[size_t(v - 1)])
               && exec(QByteArray("PRAGMA user_version = " + QByteArray::number(v + 1)).constData());
    if (!done || !exec("COMMIT")) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
        exec("ROLLBACK");
        return said(QStringLiteral("cannot be set up: ") + why);
    }
    return true;
}

bool Catalogue::recall(const QString &archive, const QString &namesEncoding,
                       const std::function<void(const FoundFile &file)> &appendFile,
                       ArchiveAccount &account)
{
    delete m_pending;
    m_pending = new Pending{archive, normalEncoding(namesEncoding), Identity::of(archive)};
    if (!m_db || !m_reuse || !m_problem.isEmpty() || !m_pending->identity.exists)
        return false;
    Statement st(m_db, "SELECT size, mtime_ns, ctime_ns, device, inode, names_encoding, depth, "
                       "listed_at, account, first_row, row_count FROM archive WHERE path = ?");
    if (!st.ok())
        return false;
    bindBlob(st, 1, m_pending->identity.path);
    if (st.step() != SQLITE_ROW || !m_pending->identity.sameAs(st, 0)
        || columnText(st, 5) != m_pending->namesEncoding || sqlite3_column_int(st, 6) != 0)
        return false;
    ArchiveAccount said;
    if (!ArchiveAccount::fromBytes(columnBlob(st, 8), said))
        return false;
    const QDateTime listedAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, 7)).toLocalTime();
    const qint64 first = sqlite3_column_int64(st, 9), count = sqlite3_column_int64(st, 10);

    // Read whole before any is handed on: a failure gives back nothing.
    Statement rows(m_db, "SELECT f.path, e.name, e.size, e.mtime FROM entry e "
                         "JOIN folder f ON f.id = e.folder WHERE e.id BETWEEN ? AND ? ORDER BY e.id");
    if (!rows.ok())
        return false;
    sqlite3_bind_int64(rows, 1, first);
    sqlite3_bind_int64(rows, 2, first + count - 1);
    QVector<FoundFile> files;
    files.reserve(int(count));
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        FoundFile file;
        file.inner = columnText(rows, 0) + columnText(rows, 1);
        file.row = archive + QLatin1Char('/') + file.inner;
        file.size = sqlite3_column_type(rows, 2) == SQLITE_NULL ? -1 : sqlite3_column_int64(rows, 2);
        file.modified = sqlite3_column_int64(rows, 3);
        files.append(file);
    }
    if (rc != SQLITE_DONE || files.size() != count)
        return false;
    for (const FoundFile &file : files)
        appendFile(file);
    said.setRecalled(listedAt);
    account = said;
    return true;
}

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

void Catalogue::remember(const QString &archive, const QString &namesEncoding,
                         const QVector<FoundFile> &files, const ArchiveAccount &account)
{
    if (!m_db || !m_problem.isEmpty())
        return;
    // As it was when its listing began, if that was asked.
    const Identity identity = m_pending && m_pending->archive == archive ? m_pending->identity
                                                                        : Identity::of(archive);
    if (!identity.exists)
        return;
    if (!exec("BEGIN IMMEDIATE")) {
        fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return;
    }
    auto rollback = [&] {
        const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
        exec("ROLLBACK");
        fail(why);
    };
    {
        Statement old(m_db, "SELECT first_row, row_count FROM archive WHERE path = ?");
        bindBlob(old, 1, identity.path);
        const int rc = old.step();
        if (rc == SQLITE_ROW) {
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
        Statement top(m_db, "SELECT coalesce(max(id), 0) + 1 FROM entry");
        if (top.step() != SQLITE_ROW)
            return rollback();
        first = sqlite3_column_int64(top, 0);
    }
    {
        Statement add(m_db, "INSERT INTO entry(id, folder, name, size, mtime) VALUES (?, ?, ?, ?, ?)");
        QHash<QString, qint64> folders;
        qint64 id = first;
        QString folder, name;
        for (const FoundFile &file : files) {
            splitInner(file.inner, folder, name);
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
            if (file.size >= 0)
                sqlite3_bind_int64(add, 4, file.size);
            else
                sqlite3_bind_null(add, 4);
            sqlite3_bind_int64(add, 5, file.modified);
            if (add.step() != SQLITE_DONE)
                return rollback();
            add.reset();
        }
    }
    // Indexed in one statement: cheaper than row by row.
    {
        Statement index(m_db, "INSERT INTO entry_name(rowid, name) SELECT id, name FROM entry "
                              "WHERE id BETWEEN ? AND ?");
        sqlite3_bind_int64(index, 1, first);
        sqlite3_bind_int64(index, 2, first + files.size() - 1);
        if (index.step() != SQLITE_DONE)
            return rollback();
    }
    Statement put(m_db, "INSERT INTO archive(path, shown, size, mtime_ns, ctime_ns, device, inode, "
                        "format, names_encoding, depth, listed_at, account, first_row, row_count) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)");
    bindBlob(put, 1, identity.path);
    bindText(put, 2, archive);
    sqlite3_bind_int64(put, 3, identity.size);
    sqlite3_bind_int64(put, 4, identity.mtimeNs);
    sqlite3_bind_int64(put, 5, identity.ctimeNs);
    sqlite3_bind_int64(put, 6, identity.device);
    sqlite3_bind_int64(put, 7, identity.inode);
    bindText(put, 8, account.format());
    bindText(put, 9, normalEncoding(namesEncoding));
    sqlite3_bind_int64(put, 10, QDateTime::currentMSecsSinceEpoch());
    bindBlob(put, 11, account.toBytes());
    sqlite3_bind_int64(put, 12, first);
    sqlite3_bind_int64(put, 13, files.size());
    if (put.step() != SQLITE_DONE || !exec("COMMIT"))
        return rollback();
}

namespace {
struct RecordedArchive {
    QString shown;
    QByteArray head;  // shown + "/", UTF-8
    bool headAscii = false;
    qint64 first = 0, count = 0;
    QDateTime listedAt;
    Catalogue::State state = Catalogue::State::Unchanged;
    bool whole = false;  // every row is a candidate
};

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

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
bool holdsFolded(const std::string &hay, const QByteArray &lower)
{
    const size_t n = size_t(lower.size());
    for (size_t i = 0; i + n <= hay.size(); ++i) {
        size_t k = 0;
        while (k < n && asciiLower(hay[i + k]) == lower.at(qsizetype(k)))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// Whether ASCII `hay` from `from` on is matched, whole and in any case, by
// `pattern` (ASCII, lower case), where `*` is any run of characters and `?`
// any one.
bool globFolded(const std::string &hay, size_t from, const QByteArray &pattern)
{
    const size_t n = hay.size(), m = size_t(pattern.size());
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
} // namespace

bool Catalogue::forgetAll(QString &problem)
{
    auto failed = [&] {
        problem = QStringLiteral("The catalogue %1 could not be emptied: %2")
                      .arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        exec("ROLLBACK");
        return false;
    };
    if (!m_db) {
        problem = QStringLiteral("The catalogue %1 is not open").arg(m_path);
        return false;
    }
    delete m_pending;
    m_pending = nullptr;
    // Row by row, the trigger would take every name out of the index one
    // at a time; the index is emptied whole instead.
    if (!exec("BEGIN IMMEDIATE") || !exec("DROP TRIGGER entry_removed") || !exec("DELETE FROM entry")
        || !exec("DELETE FROM archive") || !exec("DELETE FROM folder")
        || !exec("INSERT INTO entry_name(entry_name) VALUES ('delete-all')") || !exec(kEntryRemoved)
        || !exec("COMMIT"))
        return failed();
    // The pages that held them are written over, not merely let go.
    exec("VACUUM");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

bool Catalogue::find(const FindText &text, const std::function<void(const Found &found)> &each,
                     QString &problem)
{
    Limits limits;
    return find(text, each, problem, limits);
}

bool Catalogue::find(const FindText &text, const std::function<void(const Found &found)> &each,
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
            a.whole = literal.isEmpty() || head.contains(literal, Qt::CaseInsensitive);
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
    };
    QHash<qint64, Folder> folders;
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
    {
        const qsizetype slash = literal.lastIndexOf(QLatin1Char('/'));
        Statement st(m_db, "SELECT id, path FROM folder");
        Statement inFolder(m_db, "SELECT id FROM entry WHERE folder = ?");
        int rc;
        while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(st, 0);
            const QString path = columnText(st, 1);
            const QByteArray utf8 = path.toUtf8();
            folders.insert(id, Folder{path, utf8, isAscii(utf8)});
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
            while (inFolder.step() == SQLITE_ROW)
                inFolders.push_back(sqlite3_column_int64(inFolder, 0));
            inFolder.reset();
            if (qint64(inFolders.size()) * 8 > recordedRows) {
                // Folder by folder again, without their rows.
                inFolders.clear();
                st.reset();
                wideFolders.insert(-1);
            }
        }
        if (!st.ok() || rc != SQLITE_DONE)
            return failed();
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
    Statement names(m_db, byTrigrams ? "SELECT rowid FROM entry_name WHERE entry_name MATCH ? ORDER BY rowid"
                                     : "SELECT rowid FROM entry_name WHERE name LIKE ? ORDER BY rowid");
    if (!names.ok())
        return failed();
    if (byTrigrams)
        bindText(names, 1, trigramQuery(literal));
    else  // "%" and "_" in the text only widen the candidates.
        bindText(names, 1, QLatin1Char('%') + literal + QLatin1Char('%'));
    bool namesLeft = byName && indexed;
    qint64 nextName = -1;  // read, not yet taken
    // The candidates from `first` to `last`, ascending and unique.
    std::vector<qint64> candidates;
    auto candidatesUpTo = [&](qint64 first, qint64 last) {
        candidates.clear();
        while (namesLeft && nextName <= last) {
            if (nextName >= first)
                candidates.push_back(nextName);
            const int rc = names.step();
            if (rc == SQLITE_ROW) {
                nextName = sqlite3_column_int64(names, 0);
            } else {
                namesLeft = false;
                if (rc != SQLITE_DONE)
                    return false;
            }
        }
        const auto from = std::lower_bound(inFolders.begin(), inFolders.end(), first);
        const auto to = std::upper_bound(from, inFolders.end(), last);
        if (from != to) {
            const size_t mid = candidates.size();
            candidates.insert(candidates.end(), from, to);
            std::inplace_merge(candidates.begin(), candidates.begin() + qsizetype(mid), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        }
        return true;
    };

    Statement range(m_db, "SELECT id, folder, name, size, mtime, inside FROM entry "
                          "WHERE id BETWEEN ? AND ? ORDER BY id");
    Statement one(m_db, "SELECT id, folder, name, size, mtime, inside FROM entry WHERE id = ?");
    if (!range.ok() || !one.ok())
        return failed();
    // Most rows are plain ASCII: when the text is too, a row is matched on
    // its bytes, before any text is made of it.
    const bool asciiText = isAscii(text.text());
    const QByteArray literalBytes = literal.toLower().toLatin1();
    const QByteArray patternBytes = text.text().toLower().toLatin1();
    std::string bytes;
    const Folder noFolder;
    qint64 offered = 0, examined = 0;
    // Every row read counts, a candidate or not; one looked up by its id
    // costs about as much as eight read in a row.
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
        bool matched = false;
        if (asciiText && a.headAscii && f.ascii && isAscii(name, nameSize)) {
            bytes.assign(a.head.constData(), size_t(a.head.size()));
            bytes.append(f.utf8.constData(), size_t(f.utf8.size()));
            bytes.append(name, size_t(nameSize));
            if (!holdsFolded(bytes, literalBytes))
                return;
            if (text.hasWildcards()) {
                // The row, the path inside, or the name.
                const size_t inner = size_t(a.head.size());
                const size_t ownName = bytes.size() - size_t(nameSize);
                if (!globFolded(bytes, 0, patternBytes) && !globFolded(bytes, inner, patternBytes)
                    && !globFolded(bytes, ownName, patternBytes))
                    return;
            }
            matched = true;
        }
        Found found;
        found.archive = a.shown;
        found.inner = f.path + QString::fromUtf8(name, nameSize);
        if (!matched && !text.matches(found.row(), found.inner))
            return;
        if (limits.rows >= 0 && offered == limits.rows) {
            limits.moreRows = stop = true;
            return;
        }
        ++offered;
        found.size = sqlite3_column_type(st, 3) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 3);
        found.modified = sqlite3_column_int64(st, 4);
        found.inside = columnText(st, 5);
        found.listedAt = a.listedAt;
        found.state = a.state;
        each(found);
    };
    for (const RecordedArchive &a : archives) {
        if (stop)
            break;
        if (a.count == 0)
            continue;
        const qint64 last = a.first + a.count - 1;
        if (!candidatesUpTo(a.first, last))
            return failed();
        const auto from = candidates.cbegin(), to = candidates.cend();
        // More than one candidate in sixteen rows: one pass over the
        // archive's rows costs less than a look-up each.
        if (a.whole || !wideFolders.isEmpty() || (to - from) * 16 > a.count) {
            sqlite3_bind_int64(range, 1, a.first);
            sqlite3_bind_int64(range, 2, last);
            int rc = SQLITE_DONE;
            while (!stop && mayRead(1) && (rc = range.step()) == SQLITE_ROW) {
                if (a.whole || std::binary_search(from, to, sqlite3_column_int64(range, 0))
                    || wideFolders.contains(sqlite3_column_int64(range, 1)))
                    offer(range, a);
            }
            range.reset();
            if (!stop && rc != SQLITE_DONE)
                return failed();
            continue;
        }
        for (auto it = from; it != to && !stop && mayRead(8); ++it) {
            sqlite3_bind_int64(one, 1, *it);
            const int rc = one.step();
            if (rc == SQLITE_ROW)
                offer(one, a);
            one.reset();
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return failed();
        }
    }
    return true;
}
