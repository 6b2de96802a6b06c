#pragma once
// What the catalogue's tests through the real quillfern-list share: small
// zips made on the spot, and the catalogue file read without writing.

#include "ZipBuilder.h"

#include <QFile>
#include <QPair>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <sqlite3.h>

// The account's note on a listing given back from the catalogue.
inline const QString kNote = QStringLiteral("(unchanged since)");

// The first column of every row `sql` gives, read without writing.
inline QStringList query(const QString &db, const char *sql)
{
    QStringList values;
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 30000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else
            values << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return values;
}

// Stored entries: an archive's size is fixed by its names' and data's lengths.
inline QString makeZip(const QString &dir, const QString &name, const QStringList &files)
{
    QVector<BuiltEntry> entries;
    for (const QString &file : files)
        entries.append({file.toUtf8(), file.toUtf8().toUpper(), false, false, nullptr});
    const QString path = dir + QLatin1Char('/') + name;
    return writeZip(path, entries) ? path : QString();
}

// A zip holding `files`, each given as its name and its bytes.
inline QByteArray zipBytes(const QString &dir, const QVector<QPair<QString, QByteArray>> &files)
{
    QVector<BuiltEntry> entries;
    for (const auto &file : files)
        entries.append({file.first.toUtf8(), file.second, false, false, nullptr});
    const QString path = dir + QStringLiteral("/inner.tmp");
    QFile f(path);
    if (!writeZip(path, entries) || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = f.readAll();
    f.remove();
    return bytes;
}

// An archive two levels deep: a jar in a war in a zip.
inline QString makeNestedZip(const QString &dir)
{
    const QByteArray jar = zipBytes(dir, {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                          {"com/example/App.class", QByteArray(256, 'c')}});
    const QByteArray war = zipBytes(dir, {{"WEB-INF/web.xml", "<web-app/>\n"}, {"WEB-INF/lib/app.jar", jar}});
    const QByteArray outer = zipBytes(dir, {{"readme.txt", "read me\n"}, {"deploy/site.war", war}});
    const QString path = dir + QStringLiteral("/outer.zip");
    QFile f(path);
    return !outer.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(outer) == outer.size() ? path : QString();
}

inline QStringList withoutAccounts(const QStringList &lines)
{
    QStringList files;
    for (const QString &line : lines)
        if (!line.contains(QLatin1String("\"type\":\"account\"")) && !line.startsWith(QLatin1String("#account")))
            files << line;
    return files;
}

// The two archives most tests record: a.zip and b.zip in `dir`.
inline bool makeTwoArchives(const QString &dir, QString &a, QString &b)
{
    a = makeZip(dir, QStringLiteral("a.zip"),
                {QStringLiteral("top.md"), QStringLiteral("docs/report1.txt"), QStringLiteral("docs/report2.txt"),
                 QStringLiteral("img/Pic.PNG")});
    b = makeZip(dir, QStringLiteral("b.zip"), {QStringLiteral("docs/report2.txt"), QStringLiteral("deep/er/notes.txt")});
    return !a.isEmpty() && !b.isEmpty();
}

// Mixed into a test class (after QObject): a fresh folder for each test
// with the two archives in it, and where its catalogue goes.
class TwoArchivesFolder {
protected:
    bool freshFolder()
    {
        m_dir.reset(new QTemporaryDir);
        if (!m_dir->isValid())
            return false;
        m_db = m_dir->filePath(QStringLiteral("listings.db"));
        return makeTwoArchives(m_dir->path(), m_a, m_b);
    }

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_db, m_a, m_b;
};
