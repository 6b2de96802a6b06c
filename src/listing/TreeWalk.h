#pragma once
// The walk over one extracted archive: every file below the scratch folder
// becomes one result row reading archive label + path inside the archive.

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <string>
#include <unordered_map>

// One file the walk found, with what the extraction left of it: its size,
// and its modification time, which is the entry's.
struct FoundFile {
    QString row;
    QString inner;       // the path inside the archive, "/" between levels
    qint64 size = -1;    // -1: not readable
    qint64 modified = 0; // seconds since 1970, UTC
    // A file of an archive within the archive: the inner archives it lies
    // in, outermost first, each a path inside the one before; `inner` still
    // holds the whole chain ("a.war!/lib/b.jar!/x.class") and the path
    // inside the innermost begins at innermostAt.
    QStringList inside;
    qsizetype innermostAt = 0;
    QString innermostPath() const { return inner.mid(innermostAt); }
};

// Size and time of the files an extraction wrote, by their path below the
// folder it wrote into, as the file system's bytes with "/" between levels,
// as the library reported them: the walk takes each file's from here rather
// than asking the file system. A path written twice keeps the later report.
class WrittenFiles {
public:
    struct Details {
        qint64 size;
        qint64 modified;
    };
    void add(QByteArrayView path, qint64 size, qint64 modified);
    // Null when the path was not reported.
    const Details *find(const std::string &path) const;
    bool isEmpty() const { return m_byPath.empty(); }
    void clear()
    {
        m_byPath.clear();
        m_innerFolders.clear();
    }

    // The folder an inner archive's files went to ("a.war!"), as reported.
    void addInnerFolder(QByteArrayView path) { m_innerFolders.insert(QString::fromUtf8(path)); }
    bool hasInnerFolders() const { return !m_innerFolders.isEmpty(); }
    // Fills file.inside and innermostAt from the folders reported: only a
    // "!/" that ends a reported folder separates archives, so a name that
    // merely holds "!/" stays one path.
    void splitInside(FoundFile &file) const;

private:
    std::unordered_map<std::string, Details> m_byPath;
    QSet<QString> m_innerFolders;
};

// Walks `folder` (the scratch folder, no trailing separator) breadth-first:
// the files lying directly in it first, then those of each first-level
// folder, and so on; within a folder in the order of the directory listing.
// Each row is `label` followed by the file's path below `folder` and goes to
// `appendFile` as soon as it is found. Names travel as the bytes the file
// system gave and every folder is opened from its parent's descriptor, so a
// name that does not survive decoding loses nothing below it, and depth
// costs neither repeated path lookups nor memory per level; names are
// decoded only to make the row text. Files whose names begin with "~" are
// not rows at any depth: each one adds to `*skippedTilde` when given (also
// when `appendFile` throws, the count so far stands). Each file's size and
// time are given unless `withDetails` is false: from `written` where it
// holds the file, else read from the file system (one call per file). The
// walk stays the judge of which files exist. A missing folder gives no
// rows. Throws RuntimeError on failure; the rows handed on so far stay.
void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const FoundFile &file)> &appendFile,
                        int *skippedTilde = nullptr, bool withDetails = true,
                        const WrittenFiles *written = nullptr);

// The same walk, handing on each file's row only.
void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const QString &row)> &appendRow);

// The row for `path`, found below `folder`: the leading `folder` replaced by
// `label`. Only the leading prefix is replaced, so a label or an inner path
// that contains the scratch path again stays as it is.
QString resultRowText(const QString &path, const QString &folder, const QString &label);
