// Opening the catalogue: its schema set up, an older one migrated forward,
// a file that is not one left alone; and forgetting every listing.
#include "CatalogueSql.h"

#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace catalogue_sql;

namespace {

// Version 1, as it was first written. A new file is made with it and then
// taken through every step of kMigrations, as an old file is, so that both
// end the same.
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

// Version 2: rows inside inner archives. Each inner archive is recorded
// once, as its path inside the archive holding it (`outer`, 0 for the
// recorded archive itself), and a row names the innermost one (0 for none):
// as with folders, the chains are shared instead of repeated in every row.
// The partial index finds the rows of a chain without costing the others
// anything. The settings that shaped the rows were already kept with each
// archive (`depth` was always 0 before).
const char kChains[] = R"SQL(
DROP VIEW row_path;
ALTER TABLE entry DROP COLUMN inside;
ALTER TABLE entry ADD COLUMN chain INTEGER NOT NULL DEFAULT 0;
CREATE TABLE chain(
  id INTEGER PRIMARY KEY,
  outer_chain INTEGER NOT NULL,
  path TEXT NOT NULL,
  UNIQUE(outer_chain, path));
CREATE INDEX entry_chain ON entry(chain) WHERE chain != 0;
CREATE VIEW row_path AS
  WITH RECURSIVE inside(id, text) AS (
    SELECT 0, ''
    UNION ALL
    SELECT c.id, CASE WHEN i.text = '' THEN c.path ELSE i.text || '!/' || c.path END
    FROM chain c JOIN inside i ON c.outer_chain = i.id)
  SELECT a.shown AS archive, i.text AS inside, f.path || e.name AS path,
         e.size AS size, e.mtime AS mtime, e.id - a.first_row AS position,
         a.listed_at AS listed_at
  FROM archive a JOIN entry e ON e.id BETWEEN a.first_row AND a.first_row + a.row_count - 1
  JOIN folder f ON f.id = e.folder JOIN inside i ON i.id = e.chain;
)SQL";

// kMigrations[v - 1] takes a catalogue of version v to v + 1.
const std::vector<const char *> kMigrations = {kChains};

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

Catalogue::Catalogue() = default;

Catalogue::~Catalogue()
{
    close();
}

void Catalogue::close()
{
    m_version = 0;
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

bool Catalogue::checkedForWriting()
{
    if (m_checked)
        return true;
    Statement st(m_db, "PRAGMA quick_check");
    m_checked = st.ok() && st.step() == SQLITE_ROW && columnText(st, 0) == QLatin1String("ok");
    if (!m_checked && m_problem.isEmpty()) {
        m_problem = QStringLiteral("The catalogue %1 is damaged: left as it is").arg(m_path);
        m_unusable = true;
    }
    return m_checked;
}

bool Catalogue::open(const QString &path, Mode mode, QString &problem)
{
    close();
    m_path = path;
    m_problem.clear();
    m_unusable = false;
    m_checked = false;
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
    // A search reads its pages in place rather than copied out of the
    // system's cache, a good part of its time over many rows. Safe beside a
    // recorder: in WAL mode the file never shrinks under a reader's pages.
    if (mode == Mode::Search)
        exec("PRAGMA mmap_size = 4294967296");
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
        // An older file is read as it is: what it lacks, it never held.
        m_version = v;
        return true;
    }
    // An older file is checked whole before it is brought up to date; a
    // current one only before the first write (see checkedForWriting): a
    // run that finds every archive unchanged writes nothing, and checking
    // every page would cost it more than giving back all its rows.
    if (v > 0 && v < Catalogue::kSchemaVersion && !checkedForWriting())
        return said(QStringLiteral("is damaged: left as it is"));
    if (v == 0 && !exec("PRAGMA journal_mode=WAL"))
        return said(QStringLiteral("cannot be set up: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    exec("PRAGMA synchronous=NORMAL");
    if (!exec("BEGIN IMMEDIATE"))
        return said(QStringLiteral("cannot be written: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    // Another program may have set it up meanwhile.
    bool done = version(v) == SQLITE_OK && (v > 0 || objects == 0);
    if (done && v == 0) {
        done = exec(kSchema) && exec(kEntryRemoved);
        v = 1;
    }
    for (; done && v > 0 && v < Catalogue::kSchemaVersion; ++v)
        done = exec(kMigrations[size_t(v - 1)])
               && exec(QByteArray("PRAGMA user_version = " + QByteArray::number(v + 1)).constData());
    if (!done || !exec("COMMIT")) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
        exec("ROLLBACK");
        return said(QStringLiteral("cannot be set up: ") + why);
    }
    m_version = Catalogue::kSchemaVersion;
    return true;
}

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
    if (!checkedForWriting()) {
        problem = m_problem;
        return false;
    }
    delete m_pending;
    m_pending = nullptr;
    // Row by row, the trigger would take every name out of the index one
    // at a time; the index is emptied whole instead.
    if (!exec("BEGIN IMMEDIATE") || !exec("DROP TRIGGER entry_removed") || !exec("DELETE FROM entry")
        || !exec("DELETE FROM archive") || !exec("DELETE FROM folder") || !exec("DELETE FROM chain")
        || !exec("INSERT INTO entry_name(entry_name) VALUES ('delete-all')") || !exec(kEntryRemoved)
        || !exec("COMMIT"))
        return failed();
    // The pages that held them are written over, not merely let go.
    exec("VACUUM");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

