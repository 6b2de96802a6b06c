/*
 * Identity ties a catalogue row to a file on disk through stat(). The stored size, modification
 * and change times, device and inode must all be equal for a listing to count as unchanged.
 * Statement wraps one prepared statement; ok() has to be checked before use, and reset() readies
 * the statement for another run with fresh bindings.
 */
#pragma once
// What the catalogue's source files share: statements finalized however a
// scope is left, texts bound and read as UTF-8, and an archive's identity
// on the disk. Not part of the catalogue's interface.

#include "Catalogue.h"
#include "FileNameBytes.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <sys/stat.h>

namespace catalogue_sql {

// Bound or read texts as UTF-8.
inline void bindText(sqlite3_stmt *st, int i, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array is freed when this
    // returns.
    sqlite3_bind_text(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

inline void bindBlob(sqlite3_stmt *st, int i, const QByteArray &bytes)
{
    sqlite3_bind_blob(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

inline QString columnText(sqlite3_stmt *st, int i)
{
    // The length comes from the column, so the text is not cut at the first NUL.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                             sqlite3_column_bytes(st, i));
}

inline QByteArray columnBlob(sqlite3_stmt *st, int i)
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

inline QString normalEncoding(const QString &encoding)
{
    // "auto" in any case becomes a null string, so an automatic choice is recorded and compared as
    // one value.
    return encoding.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0 ? QString() : encoding;
}

} // namespace catalogue_sql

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
        // Anything that cannot be stat'ed, or is not a regular file, keeps exists false and zero
        // fields.
        if (::stat(id.path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return id;
        id.exists = true;
        id.size = qint64(st.st_size);
        // Seconds and nanoseconds join into one count: 5 s and 250 ns give 5000000250.
        id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        id.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        id.device = qint64(st.st_dev);
        id.inode = qint64(st.st_ino);
        return id;
    }
    // Reads five consecutive columns from `first`: size, mtime, ctime, device and inode. An
    // Identity whose file did not exist never matches.
    bool sameAs(sqlite3_stmt *st, int first) const
    {
        return exists && sqlite3_column_int64(st, first) == size
               && sqlite3_column_int64(st, first + 1) == mtimeNs
               && sqlite3_column_int64(st, first + 2) == ctimeNs
               && sqlite3_column_int64(st, first + 3) == device
               && sqlite3_column_int64(st, first + 4) == inode;
    }
};

// The archive recall() was last asked for, with its encoding and the identity taken before
// listing.
struct Catalogue::Pending {
    QString archive;
    QString namesEncoding;
    Identity identity;
};
