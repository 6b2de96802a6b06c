// Extracting (or testing) one file entry: choose the target, ask about
// replacing and passwords, stream the data through the shared buffer and
// keep the file only when every check passed.

#include "ExtractRun.h"

#include "EntryStream.h"
#include "EntryVerifier.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr uint64_t kSpaceCheckEvery = 4u << 20;
constexpr int kMaxPasswordTries = 100;  // a caller that never refuses cannot hang us

std::vector<char> &ioBuffer()
{
    static thread_local std::vector<char> buffer(kBufferSize);
    return buffer;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

void ExtractRun::discardNew(int folderFd, const char *leaf, int &outFd)
{
    if (outFd < 0)
        return;
    ::close(outFd);
    outFd = -1;
    unlinkat(folderFd, leaf, 0);
}

bool ExtractRun::storedSizesDiffer(const zip_stat_t &st)
{
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    const uint64_t both = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    // Only data shorter than declared: what is written never exceeds the
    // declared size.
    return (st.valid & both) == both && st.comp_method == ZIP_CM_STORE && !encrypted && st.comp_size < st.size;
}

bool ExtractRun::isAe2(const zip_stat_t &st) const
{
    // AE-2 stores CRC 0 (libzip hides the AES extra field that says so).
    const bool aes = st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192
                     || st.encryption_method == ZIP_EM_AES_256;
    return aes && (st.valid & ZIP_STAT_CRC) && st.crc == 0;
}

bool ExtractRun::mayReplace(int folderFd, const std::string &leaf, const std::string &target,
                            const zip_stat_t &st, bool &exists)
{
    struct stat existing {};
    exists = fstatat(folderFd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists)
        return true;
    if (S_ISDIR(existing.st_mode)) {
        problem("error: cannot replace folder " + target + " with a file");
        m_warned = true;
        return false;
    }
    if (m_options.ExtractOnlyNewer && S_ISREG(existing.st_mode) && (st.valid & ZIP_STAT_MTIME)
        && existing.st_mtime >= st.mtime)
        return false;
    if (m_options.OverwriteAll || m_replaceAll)
        return true;
    if (m_replaceNone)
        return false;
    const int answer = m_callbacks && m_callbacks->replace ? m_callbacks->replace(target.c_str())
                                                           : UZ_REPLACE_NO;
    switch (answer) {
    case UZ_REPLACE_YES:
        return true;
    case UZ_REPLACE_ALL:
        m_replaceAll = true;
        return true;
    case UZ_REPLACE_NONE:
        m_replaceNone = true;
        return false;
    default:
        return false;
    }
}

bool ExtractRun::isSymlink(size_t index) const
{
    const ZipEntry &e = m_dir.entries[index];
    return (e.madeBy >> 8) == ZIP_OPSYS_UNIX && ((e.external >> 16) & S_IFMT) == S_IFLNK;
}

std::unique_ptr<EntryStream> ExtractRun::openEntry(size_t index, const zip_stat_t &entry, const zip_stat_t &st,
                                                   const std::string &shown, std::string &password)
{
    int zipError = 0;
    const bool encrypted = entry.encryption_method != ZIP_EM_NONE;
    if (isOwnMethod(entry.comp_method)) {
        zip_t *archive = libzip();
        auto stream = archive ? openOwnStream(archive, index, entry, &zipError) : nullptr;
        if (!stream) {
            problem("error: " + shown + "  cannot be read");
            m_damaged = true;
        }
        return stream;
    }
    if (encrypted)
        return openEncrypted(index, shown, password);
    // Plain stored and deflated data straight from the file (a stored entry
    // shorter than declared goes by the sizes we trust).
    const ZipEntry &e = m_dir.entries[index];
    if (auto stream = m_reader.open(m_view, e.dataOffset, st.comp_size, st))
        return stream;
    zip_t *archive = libzip();
    if (!archive) {
        problem("error: " + shown + "  cannot be read");
        m_damaged = true;
        return nullptr;
    }
    auto stream = storedSizesDiffer(entry) ? openStoredStream(archive, index, entry.comp_size, entry.crc, &zipError)
                                           : openLibzipStream(archive, index, nullptr, &zipError);
    if (!stream)
        libzipProblem(shown, zipError);
    return stream;
}

std::unique_ptr<EntryStream> ExtractRun::openEncrypted(size_t index, const std::string &shown,
                                                       std::string &password)
{
    zip_t *archive = libzip();
    if (!archive) {
        problem("error: " + shown + "  cannot be read");
        m_damaged = true;
        return nullptr;
    }
    int zipError = 0;
    bool haveCandidate = !m_lastPassword.empty();
    std::string candidate = m_lastPassword;
    for (int tries = 0;; ++tries) {
        if (!haveCandidate) {
            char buffer[256] = {};
            const std::string prompt = "Enter password for " + shown;
            const bool refused = tries >= kMaxPasswordTries || !m_callbacks || !m_callbacks->password
                                 || m_callbacks->password(buffer, int(sizeof buffer), prompt.c_str(),
                                                          shown.c_str())
                                        != UZ_PW_ENTERED;
            if (refused) {
                problem("skipping: " + shown + "  unable to get password");
                m_passwordSkipped = true;
                return nullptr;
            }
            buffer[sizeof buffer - 1] = '\0';
            candidate = buffer;
        }
        haveCandidate = false;
        auto stream = openLibzipStream(archive, index, candidate.c_str(), &zipError);
        if (stream) {
            password = candidate;
            m_lastPassword = candidate;
            return stream;
        }
        if (zipError != ZIP_ER_WRONGPASSWD && zipError != ZIP_ER_NOPASSWD) {
            libzipProblem(shown, zipError);
            return nullptr;
        }
        problem("password incorrect--reenter: " + shown);
    }
}

bool ExtractRun::copyEntry(EntryStream &stream, int outFd, const zip_stat_t &st, uint64_t &produced,
                           uint64_t &stored, std::string &error, bool &diskFull)
{
    stored = 0;
    std::vector<char> &buffer = ioBuffer();
    // With the line-end conversion a third of the buffer is read at a time,
    // so that doubling every LF still fits the other two thirds.
    const bool convert = m_options.ConvertCRToCRLF != 0;
    const size_t chunk = convert ? buffer.size() / 3 : buffer.size();
    char *converted = buffer.data() + chunk;
    char previous = 0;
    uint64_t sinceCheck = 0;
    produced = 0;
    for (;;) {
        const int64_t n = stream.read(buffer.data(), chunk);
        if (n < 0) {
            error = stream.error();
            return false;
        }
        if (n == 0)
            break;
        produced += uint64_t(n);
        // Declared sizes can lie: stop at once when the data runs past it.
        if ((st.valid & ZIP_STAT_SIZE) && produced > st.size) {
            error = "more data than the declared size";
            return false;
        }
        if (outFd < 0)
            continue;  // testing only
        const char *data = buffer.data();
        size_t size = size_t(n);
        if (convert) {
            size_t out = 0;
            for (size_t i = 0; i < size_t(n); ++i) {
                const char c = buffer[i];
                if (c == '\n' && previous != '\r')
                    converted[out++] = '\r';
                converted[out++] = c;
                previous = c;
            }
            data = converted;
            size = out;
        }
        stored += size;
        if (m_options.StoreNothing)
            continue;  // the file gets its size when the entry has passed every check
        if (!writeAll(outFd, data, size)) {
            diskFull = errno == ENOSPC || errno == EDQUOT;
            error = std::strerror(errno);
            return false;
        }
        sinceCheck += size;
        if (sinceCheck >= kSpaceCheckEvery) {
            sinceCheck = 0;
            if (!m_tree.roomFor(outFd, 0)) {
                diskFull = true;
                error = "disk full: the free-space reserve was reached";
                return false;
            }
        }
    }
    if (!stream.finish()) {
        error = stream.error();
        return false;
    }
    if ((st.valid & ZIP_STAT_SIZE) && produced != st.size) {
        error = "length differs from the declared size";
        return false;
    }
    return true;
}

void ExtractRun::extractFile(size_t index, const zip_stat_t &st, const CleanPath &clean,
                             const std::string &shown)
{
    const int32_t method = st.comp_method;
    const bool encrypted = st.encryption_method != ZIP_EM_NONE;
    if (isOwnMethod(method) && encrypted) {
        problem("skipping: " + shown + "  encrypted entries of this method are not supported");
        m_warned = true;
        return;
    }
    if (!isOwnMethod(method) && !zip_compression_method_supported(method, 0)) {
        problem("skipping: " + shown + "  unsupported compression method " + methodName(method));
        m_warned = true;
        return;
    }
    if (encrypted && !zip_encryption_method_supported(st.encryption_method, 0)) {
        problem("skipping: " + shown + "  unsupported encryption method");
        m_warned = true;
        return;
    }

    if (storedSizesDiffer(st)) {
        // Stored data is as long as it is: go by the compressed size and
        // keep the file only when its CRC-32 matches.
        problem(shown + ":  ucsize " + std::to_string(st.size) + " <> csize " + std::to_string(st.comp_size)
                + " for STORED entry; continuing with \"compressed\" size value");
        m_warned = true;
        zip_stat_t trusted = st;
        trusted.size = st.comp_size;
        writeFile(index, st, trusted, clean, shown);
        return;
    }
    writeFile(index, st, st, clean, shown);
}

void ExtractRun::chooseTarget(const CleanPath &clean, Target &t) const
{
    // The usual case (folder names kept as they are) copies nothing.
    if (!m_options.UseFolderNames)
        t.rewritten.push_back(clean.parts.back());
    if (m_options.SpaceToUnderscore) {
        const std::vector<std::string> &from = m_options.UseFolderNames ? clean.parts : t.rewritten;
        t.rewritten = cleanEntryPath(joinParts(from, from.size()), true).parts;
    }
    t.parts = m_options.UseFolderNames && !m_options.SpaceToUnderscore ? &clean.parts : &t.rewritten;
    const std::string relative = joinParts(*t.parts, t.parts->size());
    t.path = m_tree.root() == "/" ? "/" + relative : m_tree.root() + "/" + relative;
}

namespace {
constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
}

// Opens the folder and, for a new name, creates the file at once; only when
// something is there already is it asked whether it may be replaced.
bool ExtractRun::createTarget(Target &t, const zip_stat_t &st)
{
    // Folders are made below one another by descriptor, so a file could be
    // made deeper than any path can name; nobody could then open, list or
    // copy it. Such a name is refused like any other that cannot be created.
    if (t.path.size() >= PATH_MAX) {
        problem("error: cannot create " + t.path + ": " + std::strerror(ENAMETOOLONG));
        m_warned = true;
        return false;
    }
    t.folderFd = m_tree.folder(*t.parts, t.parts->size() - 1);
    if (t.folderFd < 0) {
        // ENOTDIR/ELOOP: a file or a symbolic link stands where a folder
        // would go; we never write through it.
        problem("error: cannot create " + t.path + ": " + std::strerror(errno));
        m_warned = true;
        return false;
    }
    t.outFd = openat(t.folderFd, t.leaf(), kCreate, 0644);
    if (t.outFd < 0 && errno != EEXIST) {
        problem("error: cannot create " + t.path + ": " + std::strerror(errno));
        m_warned = true;
        return false;
    }
    if (t.outFd < 0 && !mayReplace(t.folderFd, t.parts->back(), t.path, st, t.exists))
        return false;
    if (!m_options.StoreNothing && !m_tree.roomForFile(t.folderFd, st.size)) {
        discardNew(t.folderFd, t.leaf(), t.outFd);
        problem("error: " + t.path + "  not extracted: it would leave less than the free-space reserve");
        m_diskFull = true;
        return false;
    }
    return true;
}

// Never writes through what is there: removes it and creates afresh.
bool ExtractRun::recreateTarget(Target &t)
{
    if (t.exists && unlinkat(t.folderFd, t.leaf(), 0) != 0) {
        problem("error: cannot replace " + t.path + ": " + std::strerror(errno));
        m_warned = true;
        return false;
    }
    t.outFd = openat(t.folderFd, t.leaf(), kCreate, 0644);
    if (t.outFd < 0) {
        problem("error: cannot create " + t.path + ": " + std::strerror(errno));
        m_warned = true;
        return false;
    }
    return true;
}

bool ExtractRun::checkedCopy(size_t index, EntryStream *&stream, std::unique_ptr<EntryStream> &owned, Target &t,
                             const zip_stat_t &st, const std::string &password, std::string &error,
                             bool &diskFull)
{
    uint64_t produced = 0;
    uint64_t stored = 0;
    bool ok = copyEntry(*stream, t.outFd, st, produced, stored, error, diskFull);
    if (!ok && stream->zipError() == ZIP_ER_CRC && produced == st.size && isAe2(st)) {
        // libzip 1.7.3 compares AE-2 data with the CRC field, which AE-2
        // leaves 0. The HMAC is the real check: accept when it matches.
        owned.reset();
        stream = nullptr;
        ok = aesAuthenticates(libzip(), index, password.c_str());
        if (!ok)
            error = "authentication (HMAC) failed";
    }
    // Nothing was written: the file takes its size without data (a hole).
    if (ok && m_options.StoreNothing && t.outFd >= 0 && ftruncate(t.outFd, off_t(stored)) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    return ok;
}

// Sets the file's time and closes it; a file that failed a check, or whose
// closing failed, is removed again.
bool ExtractRun::keepOrDiscard(Target &t, const zip_stat_t &st, bool ok, std::string &error, bool &diskFull)
{
    if (t.outFd < 0)
        return ok;
    if (ok) {
        const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
        futimens(t.outFd, times);
    }
    if (::close(t.outFd) != 0 && ok) {
        ok = false;
        diskFull = errno == ENOSPC || errno == EDQUOT;
        error = std::strerror(errno);
    }
    t.outFd = -1;
    if (!ok)
        unlinkat(t.folderFd, t.leaf(), 0);
    return ok;
}

void ExtractRun::reportWritten(size_t index, const zip_stat_t &st, const Target &t, const std::string &shown)
{
    ++m_written;
    if (!saying())
        return;
    if (m_options.TestOnly) {
        say("    testing: " + shown + "   OK");
        return;
    }
    say((st.comp_method == ZIP_CM_STORE ? " extracting: " : "  inflating: ") + t.path);
    if (isSymlink(index))
        say("    linking: " + t.path + "  (symbolic link kept as a file holding its target)");
}

void ExtractRun::writeFile(size_t index, const zip_stat_t &entry, const zip_stat_t &st, const CleanPath &clean,
                           const std::string &shown)
{
    const bool testing = m_options.TestOnly != 0;
    Target t;
    chooseTarget(clean, t);
    if (!testing && !createTarget(t, st))
        return;

    if (m_verifier && m_verifier->covers(index)) {
        EntryVerifier::Result checked = m_verifier->take(index);
        if (!checked.fallback) {
            if (t.outFd < 0 && !recreateTarget(t))
                return;
            bool ok = checked.ok;
            if (ok && ftruncate(t.outFd, off_t(checked.produced)) != 0) {
                ok = false;
                checked.error = std::strerror(errno);
            }
            finishFile(index, st, t, shown, ok, checked.error, false);
            return;
        }
    }

    std::string password;
    std::unique_ptr<EntryStream> owned = openEntry(index, entry, st, shown, password);
    if (!owned) {
        discardNew(t.folderFd, t.leaf(), t.outFd);
        return;
    }
    if (!testing && t.outFd < 0 && !recreateTarget(t))
        return;

    std::string error;
    bool diskFull = false;
    EntryStream *stream = owned.get();
    const bool ok = checkedCopy(index, stream, owned, t, st, password, error, diskFull);
    owned.reset();
    finishFile(index, st, t, shown, ok, error, diskFull);
}

void ExtractRun::finishFile(size_t index, const zip_stat_t &st, Target &t, const std::string &shown, bool ok,
                            std::string &error, bool diskFull)
{
    ok = keepOrDiscard(t, st, ok, error, diskFull);
    if (!ok) {
        problem("error: " + (m_options.TestOnly ? shown : t.path) + "  " + error + " - file not kept");
        if (diskFull)
            m_diskFull = true;
        else
            m_damaged = true;
        return;
    }
    reportWritten(index, st, t, shown);
}
