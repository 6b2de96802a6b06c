#pragma once
// The catalogue: every archive listed, with its rows, kept in one SQLite
// file (WAL mode, the user's alone), so that an unchanged archive need not
// be extracted again and every past listing can be searched. The schema is
// described in the README.
//
// Each archive is recorded in a transaction of its own as soon as it is
// done: a run stopped, crashed or killed keeps every archive finished
// before. A file that is not a catalogue (not SQLite, another program's
// database, damaged, or of a newer version) is never written to.

#include "ListingMemory.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class FindText;
struct sqlite3;

class Catalogue : public ListingMemory {
public:
    // The version of the schema this program writes.
    static constexpr int kSchemaVersion = 2;

    Catalogue();
    ~Catalogue() override;
    Catalogue(const Catalogue &) = delete;
    Catalogue &operator=(const Catalogue &) = delete;

    enum class Mode {
        Record,  // created when missing, checked whole before the first write
        Search,  // read only: answers from what is there
    };
    // Opens the catalogue at `path`. False when it cannot be used; `problem`
    // then says why in one sentence naming the file, and nothing was written.
    bool open(const QString &path, Mode mode, QString &problem);
    bool isOpen() const { return m_db != nullptr; }
    void close();
    // The first failure of recording since open (after it nothing more is
    // recorded): "" while there was none.
    QString problem() const { return m_problem; }
    // That failure was the file found damaged before anything was written
    // into it (as open() would have said of it): it is left as it was.
    bool unusable() const { return m_unusable; }

    // Unchanged archives are given back (true, the default) or listed again.
    void setReuse(bool reuse) { m_reuse = reuse; }

    bool recall(const QString &archive, const ListingSettings &settings,
                const std::function<void(const FoundFile &file)> &appendFile,
                ArchiveAccount &account) override;
    void remember(const QString &archive, const ListingSettings &settings,
                  const QVector<FoundFile> &files, const ArchiveAccount &account) override;

    // How a recorded archive is now.
    enum class State { Unchanged, Changed, Gone };
    struct Found {
        QString archive;      // as shown
        // The inner archives the file lies in, outermost first, each a path
        // inside the one before; none for a file of the archive itself.
        QStringList inside;
        QString inner;        // the path inside, the chain's levels ending in "!/"
        qsizetype innermostAt = 0;  // where the path inside the innermost begins
        qint64 size = -1;
        qint64 modified = 0;  // seconds since 1970, UTC
        QDateTime listedAt;
        State state = State::Unchanged;
        QString row() const { return archive + QLatin1Char('/') + inner; }
    };
    // Every recorded row `text` matches (the find bar's rules), archive by
    // archive, each in its listing order. False when the catalogue could
    // not be read; `problem` says why.
    bool find(const FindText &text, const std::function<void(const Found &found)> &each,
              QString &problem);
    // How far a search goes, and how far it went.
    struct Limits {
        qint64 rows = -1;      // at most this many rows offered; -1: every one
        qint64 examined = -1;  // at most this many candidate rows looked at; -1: every one
        bool moreRows = false;  // out: further rows match
        bool cut = false;       // out: stopped before every candidate was looked at
    };
    bool find(const FindText &text, const std::function<void(const Found &found)> &each,
              QString &problem, Limits &limits);

    // A row found, as the catalogue holds it, for writing out without
    // making texts of it: valid during the call only. The row's text is
    // head, chain, folder and name one after the other (UTF-8).
    struct FoundRow {
        QByteArrayView head;    // the archive as shown, then "/"
        QByteArrayView chain;   // each inner archive's path, then "!/"; "" for none
        QByteArrayView folder;  // with its "/"; "" at the top
        QByteArrayView name;
        qint64 size = -1;       // -1: not known
        qint64 modified = 0;    // seconds since 1970, UTC
        // The same for every row of an archive, and of a chain.
        const QString *archive = nullptr;
        const QDateTime *listedAt = nullptr;
        State state = State::Unchanged;
        const QStringList *inside = nullptr;
        Found found() const;
    };
    bool findRows(const FindText &text, const std::function<void(const FoundRow &row)> &each,
                  QString &problem, Limits &limits);
    // Whether any archive was recorded from a listing through inner
    // archives (its rows may then lie inside some).
    bool holdsNestedListings();

    // Every recorded archive and row is dropped, and the file shrunk so that
    // nothing of them stays on the disk. False when that failed; `problem`
    // then says why, and the catalogue is as it was.
    bool forgetAll(QString &problem);

private:
    class Finder;  // one search by findRows(), in its steps
    struct Identity;
    bool fail(const QString &what);
    bool prepareSchema(QString &problem);
    // The file is checked whole once before anything is written into it:
    // false (and the problem said) when it is damaged.
    bool checkedForWriting();
    bool exec(const char *sql);
    qint64 folderId(const QString &folder);
    qint64 chainId(qint64 outer, const QString &path);
    // Every inner archive recorded: id -> its chain and the chain's text.
    struct Chain {
        QStringList inside;
        QString text;  // each level followed by "!/"
    };
    bool readChains(QHash<qint64, Chain> &chains);

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_version = 0;  // of the open file (an older one is read as it is)
    QString m_problem;
    bool m_unusable = false;
    bool m_checked = false;  // checkedForWriting() passed since open
    bool m_reuse = true;
    // The archive recall() looked at last, as it was then: recorded with it.
    QString m_pendingArchive;
    struct Pending;
    Pending *m_pending = nullptr;
};

// The state of a recorded archive in words: "unchanged", "changed", "gone".
QString catalogueStateText(Catalogue::State state);
