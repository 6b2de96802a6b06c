#pragma once
// One search of the catalogue by the find bar's rules, in its steps: what
// was recorded read, the rows that may match gathered by folder, inner
// archive and name, then each archive's candidates matched and offered.
// Not part of the catalogue's interface.

#include "CatalogueSql.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include <optional>
#include <string>
#include <vector>

class FindText;

namespace catalogue_find {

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

struct Folder {
    QString path;
    QByteArray utf8;
    bool ascii = false;
    bool holds = false;  // the literal, within it
};

// An inner archive, with its chain's text as a folder has its path.
struct InnerChain : Folder {
    QStringList inside;
};

// The find rules on one row. Most rows are plain ASCII: when the text is
// too, a row is matched on its bytes, before any text is made of it.
class RowMatch {
public:
    RowMatch(const FindText &text, const QString &literal);
    bool asciiText() const { return m_asciiText; }
    // For a row whose every part is ASCII, and an ASCII text.
    bool bytesMatch(const RecordedArchive &a, const InnerChain &c, const Folder &f, QByteArrayView name);
    bool textMatches(const RecordedArchive &a, const InnerChain &c, const Folder &f, QByteArrayView name) const;

private:
    const FindText &m_text;
    const bool m_asciiText;
    const QByteArray m_literalBytes;
    const bool m_literalInOnePart;
    const QByteArray m_patternBytes;
    const bool m_nameTail;  // "*.csv": only the end of a row decides
    std::string m_bytes;    // the row, when it must be put together
};

} // namespace catalogue_find

class Catalogue::Finder {
public:
    Finder(Catalogue &catalogue, const FindText &text, const std::function<void(const FoundRow &row)> &each,
           Limits &limits, QString &problem);

    // The steps, in order. Those that read give false when the catalogue
    // could not be read, the problem said.
    bool beginReading();
    bool readArchives();
    bool readInnerArchives();
    bool gatherByFolder();
    void gatherByChain();
    void planByName();
    bool prepareRowReads();
    bool offerRows();

private:
    using RecordedArchive = catalogue_find::RecordedArchive;
    using Folder = catalogue_find::Folder;
    using InnerChain = catalogue_find::InnerChain;
    using Candidate = std::vector<qint64>::const_iterator;

    bool failed();
    bool tooManyToGather(size_t gathered) const;
    bool mayRead(int weight);
    bool nameWithin(qint64 first, qint64 last);
    bool readWhole(const RecordedArchive &a);
    bool readCandidates(const RecordedArchive &a, Candidate from, Candidate to);
    void offer(sqlite3_stmt *st, const RecordedArchive &a);

    // Ended once every statement below is finalized.
    struct ReadTransaction {
        Catalogue *catalogue = nullptr;
        ~ReadTransaction();
    } m_reading;

    Catalogue &m_catalogue;
    const FindText &m_text;
    const std::function<void(const FoundRow &row)> &m_each;
    Limits &m_limits;
    QString &m_problem;
    // The literal part every match holds; rows are looked up by it, then
    // every candidate is matched by the rules themselves.
    const QString m_literal;

    QVector<RecordedArchive> m_archives;
    qint64 m_recordedRows = 0;
    QHash<qint64, Folder> m_folders;
    QHash<qint64, InnerChain> m_chains;
    // Candidates of the folder's path or the chain, gathered whole, in id
    // order; those of the name, read in id order as the archives are
    // reached, so that a search with a limit stops reading where it stops
    // offering.
    std::vector<qint64> m_inFolders;
    // Folders and chains whose rows are too many to gather: their rows are
    // found as the archives are read whole.
    QSet<qint64> m_wideFolders;
    QSet<qint64> m_wideChains;

    std::optional<catalogue_sql::Statement> m_names;  // the rows the name index leads to
    std::optional<catalogue_sql::Statement> m_range;  // an archive's rows
    std::optional<catalogue_sql::Statement> m_one;    // a row by its id
    bool m_namesLeft = false;
    bool m_nameHeld = false;  // `m_names` holds a row not yet taken
    bool m_namesFailed = false;

    catalogue_find::RowMatch m_match;
    const Folder m_noFolder;
    const InnerChain m_noChain;
    qint64 m_offered = 0, m_examined = 0;
    bool m_stop = false;
};
