#include "TreeWalk.h"

#include "MessagePump.h"

#ifdef Q_OS_UNIX
#include "FolderEntries.h"
#endif

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#else
#include "DirectorySearch.h"

#include <QFileInfo>
#endif

QString resultRowText(const QString &path, const QString &folder, const QString &label)
{
    if (path.startsWith(folder))
        return label + path.mid(folder.size());
    return path;
}

void WrittenFiles::add(QByteArrayView path, qint64 size, qint64 modified)
{
    m_byPath.insert_or_assign(std::string(path.data(), size_t(path.size())), Details{size, modified});
}

const WrittenFiles::Details *WrittenFiles::find(const std::string &path) const
{
    const auto it = m_byPath.find(path);
    return it == m_byPath.end() ? nullptr : &it->second;
}

void WrittenFiles::splitInside(FoundFile &file) const
{
    qsizetype from = 0;
    for (qsizetype at = file.inner.indexOf(QLatin1String("!/")); at >= 0;
         at = file.inner.indexOf(QLatin1String("!/"), at + 2)) {
        if (!m_innerFolders.contains(file.inner.left(at + 1)))
            continue;
        file.inside << file.inner.mid(from, at - from);
        from = at + 2;
    }
    file.innermostAt = from;
}

void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const QString &row)> &appendRow)
{
    ListExtractedFiles(folder, label, [&](const FoundFile &file) { appendRow(file.row); });
}

#ifdef Q_OS_UNIX
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// How many folders waiting for their turn may hold an open descriptor: half
// of what the process may open (other threads of a run open files too), at
// most 4096. The folders beyond are opened again from the top when reached.
size_t openFolderBudget()
{
    rlim_t soft = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        soft = limit.rlim_cur == RLIM_INFINITY ? 8192 : limit.rlim_cur;
    return size_t(std::clamp<rlim_t>(soft / 2, 16, 4096));
}

enum class Kind { File, Folder, Other };

// A link counts as the file it leads to, never as a folder, so the walk
// never leaves the tree it started in.
Kind kindOfLink(int dirFd, const char *name)
{
    struct stat st;
    return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

Kind kindOf(int dirFd, const char *name, unsigned char type)
{
    switch (type) {
    case DT_REG:
        return Kind::File;
    case DT_DIR:
        return Kind::Folder;
    case DT_LNK:
        return kindOfLink(dirFd, name);
    case DT_UNKNOWN: {
        // Some file systems do not fill d_type: ask without following.
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        if (S_ISLNK(st.st_mode))
            return kindOfLink(dirFd, name);
        return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    }
    default:
        return Kind::Other;
    }
}

// Closes a folder's descriptor when its listing is done, also when the
// visit throws.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

// One walk. Every folder found is kept as its parent's index and its name's
// bytes, nothing more: a folder's path is spelled out only when one of its
// files becomes a row, so a deep chain costs memory for its names, not for
// every folder's full path.
class BreadthFirstWalk {
public:
    BreadthFirstWalk(const QString &label, const std::function<void(const FoundFile &)> &visit,
                     int *skippedTilde, bool withDetails, const WrittenFiles *written)
        : m_label(label), m_visit(visit), m_skippedTilde(skippedTilde), m_withDetails(withDetails),
          m_written(written && !written->isEmpty() ? written : nullptr), m_budget(openFolderBudget())
    {
    }
    ~BreadthFirstWalk();
    BreadthFirstWalk(const BreadthFirstWalk &) = delete;
    BreadthFirstWalk &operator=(const BreadthFirstWalk &) = delete;

    void run(const QByteArray &root);

private:
    struct Folder {
        size_t parent;
        size_t nameAt;  // in m_names
        size_t nameLength;
        int fd;         // -1: not held
    };

    void listFolder(size_t index);
    void queueFolder(size_t parent, int parentFd, const char *name);
    int takeDescriptor(size_t index);
    int reopen(size_t index) const;
    std::string nameOf(size_t index) const { return m_names.substr(m_folders[index].nameAt, m_folders[index].nameLength); }
    QString decoded(const char *name, size_t length);
    QString innerPrefix(size_t index);
    std::string innerPrefixBytes(size_t index) const;
    void readDetails(int fd, const std::string &key, const std::string &name, FoundFile &file) const;

    QString m_label;
    const std::function<void(const FoundFile &)> &m_visit;
    int *m_skippedTilde;
    bool m_withDetails;
    const WrittenFiles *m_written;  // null: every file is asked
    size_t m_budget;
    size_t m_held = 0;
    int m_rootFd = -1;
    std::vector<Folder> m_folders;  // in walk order; 0 is the top
    std::string m_names;
    FolderEntries m_entries;
    // Each name is decoded on its own, keeping a leading U+FEFF as a
    // character (a converter would drop it as a byte-order mark).
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

BreadthFirstWalk::~BreadthFirstWalk()
{
    for (const Folder &folder : m_folders) {
        if (folder.fd >= 0)
            ::close(folder.fd);
    }
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

void BreadthFirstWalk::run(const QByteArray &root)
{
    m_rootFd = ::open(root.constData(), kFolderFlags);
    if (m_rootFd < 0)
        return;  // nothing there: no rows
    m_folders.push_back({0, 0, 0, -1});
    for (size_t i = 0; i < m_folders.size(); ++i)
        listFolder(i);
}

QString BreadthFirstWalk::decoded(const char *name, size_t length)
{
    return m_decoder.decode(QByteArrayView(name, qsizetype(length)));
}

// "a/b/" for the folder a/b below the top, "" for the top.
QString BreadthFirstWalk::innerPrefix(size_t index)
{
    std::vector<size_t> chain;
    for (size_t i = index; i != 0; i = m_folders[i].parent)
        chain.push_back(i);
    QString prefix;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Folder &f = m_folders[*it];
        prefix += decoded(m_names.data() + f.nameAt, f.nameLength);
        prefix += QLatin1Char('/');
    }
    return prefix;
}

// The same as bytes, as the extraction named the folders.
std::string BreadthFirstWalk::innerPrefixBytes(size_t index) const
{
    std::vector<size_t> chain;
    for (size_t i = index; i != 0; i = m_folders[i].parent)
        chain.push_back(i);
    std::string prefix;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Folder &f = m_folders[*it];
        prefix.append(m_names, f.nameAt, f.nameLength);
        prefix += '/';
    }
    return prefix;
}

// What the extraction reported for the file, or else what the file system
// says; a file that cannot be read keeps size -1.
void BreadthFirstWalk::readDetails(int fd, const std::string &key, const std::string &name, FoundFile &file) const
{
    if (m_written) {
        if (const WrittenFiles::Details *known = m_written->find(key)) {
            file.size = known->size;
            file.modified = known->modified;
            return;
        }
    }
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, 0) == 0) {
        file.size = qint64(st.st_size);
        file.modified = qint64(st.st_mtime);
    }
}

void BreadthFirstWalk::queueFolder(size_t parent, int parentFd, const char *name)
{
    const size_t length = std::strlen(name);
    Folder folder{parent, m_names.size(), length, -1};
    m_names.append(name, length);
    // Opened now, from its parent, while there is room; the rest later.
    if (m_held < m_budget) {
        folder.fd = ::openat(parentFd, name, kFolderFlags);
        if (folder.fd >= 0)
            ++m_held;
    }
    m_folders.push_back(folder);
}

int BreadthFirstWalk::takeDescriptor(size_t index)
{
    if (index == 0)
        return ::dup(m_rootFd);
    Folder &folder = m_folders[index];
    if (folder.fd < 0)
        return reopen(index);
    const int fd = folder.fd;
    folder.fd = -1;
    --m_held;
    return fd;
}

// A folder that found no room for its descriptor when it was queued: opened
// one level at a time from the top, never following a link.
int BreadthFirstWalk::reopen(size_t index) const
{
    std::vector<size_t> chain;
    for (size_t i = index; i != 0; i = m_folders[i].parent)
        chain.push_back(i);
    int fd = m_rootFd;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int next = ::openat(fd, nameOf(*it).c_str(), kFolderFlags);
        if (fd != m_rootFd)
            ::close(fd);
        if (next < 0)
            return -1;
        fd = next;
    }
    return fd;
}

void BreadthFirstWalk::listFolder(size_t index)
{
    const Descriptor folder{takeDescriptor(index)};
    const int fd = folder.fd;
    if (fd < 0)
        return;  // gone or unreadable: no rows, as a search finds nothing
    pumpEvents();
    // Subfolders are queued in listing order as they come; the files are
    // handed on after, also in listing order. A folder that cannot be read
    // gives what was read of it, as a search would.
    std::vector<std::string> files;
    m_entries.read(fd, [&](const char *n, unsigned char type) {
        pumpEvents();
        switch (kindOf(fd, n, type)) {
        case Kind::Folder:
            queueFolder(index, fd, n);
            break;
        case Kind::File:
            files.emplace_back(n);
            break;
        case Kind::Other:
            break;
        }
    });
    if (files.empty())
        return;
    const QString prefix = innerPrefix(index);
    std::string key = m_written ? innerPrefixBytes(index) : std::string();
    const size_t keyPrefix = key.size();
    for (const std::string &name : files) {
        if (name[0] == '~') {
            if (m_skippedTilde)
                ++*m_skippedTilde;
            continue;
        }
        FoundFile file;
        file.inner = prefix + decoded(name.data(), name.size());
        file.row = m_label + QLatin1Char('/') + file.inner;
        if (m_withDetails) {
            if (m_written) {
                key.resize(keyPrefix);
                key += name;
            }
            readDetails(fd, key, name, file);
        }
        m_visit(file);
    }
}

} // namespace

void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const FoundFile &file)> &appendFile, int *skippedTilde,
                        bool withDetails, const WrittenFiles *written)
{
    BreadthFirstWalk(label, appendFile, skippedTilde, withDetails, written).run(QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder));
}

#else

void ListExtractedFiles(const QString &folder, const QString &label,
                        const std::function<void(const FoundFile &file)> &appendFile, int *skippedTilde,
                        bool withDetails, const WrittenFiles *written)
{
    (void)withDetails;  // the folder listing gives size and time at no cost here
    (void)written;
    // Names arrive as the system's UTF-16 and are passed on unchanged.
    const QChar sep = QDir::separator();
    QStringList folders{folder + sep};
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString entry = folders.at(i);
        const QVector<FolderEntry> entries = readFolder(entry);
        pumpEvents();
        for (const FolderEntry &e : entries) {
            pumpEvents();
            if (e.kind == EntryKind::Folder)
                folders.append(entry + e.name + sep);
        }
        for (const FolderEntry &e : entries) {
            if (e.kind != EntryKind::File)
                continue;
            if (e.name.startsWith(QLatin1Char('~'))) {
                if (skippedTilde)
                    ++*skippedTilde;
                continue;
            }
            const QString path = entry + e.name;
            FoundFile file;
            file.row = resultRowText(path, folder, label);
            file.inner = QDir::fromNativeSeparators(path.mid(folder.size() + 1));
            const QFileInfo info(path);
            file.size = info.size();
            file.modified = info.lastModified().toSecsSinceEpoch();
            appendFile(file);
        }
    }
}

#endif
