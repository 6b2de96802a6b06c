// Extracting (or testing) one file entry: choose the target, ask about
// replacing and passwords, stream the data through the shared buffer and
// keep the file only when every check passed.

#include "ExtractRun.h"

#include "EntryStream.h"

#include <cerrno>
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

bool isSymlinkEntry(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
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

std::unique_ptr<EntryStream> ExtractRun::openEntry(zip_uint64_t index, const zip_stat_t &st,
                                                   const std::string &shown, std::string &password)
{
    int zipError = 0;
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (isOwnMethod(st.comp_method)) {
        auto stream = openOwnStream(m_zip, index, st, &zipError);
        if (!stream) {
            problem("error: " + shown + "  cannot be read");
            m_damaged = true;
        }
        return stream;
    }
    if (!encrypted && m_layout.parsed && index < m_layout.entries.size() && !storedSizesDiffer(st)) {
        const ZipLayout::Entry &e = m_layout.entries[index];
        if (auto stream = m_reader.open(m_view, e.localOffset, e.compressed, st))
            return stream;
    }
    if (!encrypted) {
        auto stream = storedSizesDiffer(st) ? openStoredStream(m_zip, index, st.comp_size, st.crc, &zipError)
                                            : openLibzipStream(m_zip, index, nullptr, &zipError);
        if (!stream) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, zipError);
            problem("error: " + shown + "  " + zip_error_strerror(&ze));
            zip_error_fini(&ze);
            m_damaged = true;
        }
        return stream;
    }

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
        auto stream = openLibzipStream(m_zip, index, candidate.c_str(), &zipError);
        if (stream) {
            password = candidate;
            m_lastPassword = candidate;
            return stream;
        }
        if (zipError != ZIP_ER_WRONGPASSWD && zipError != ZIP_ER_NOPASSWD) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, zipError);
            problem("error: " + shown + "  " + zip_error_strerror(&ze));
            zip_error_fini(&ze);
            m_damaged = true;
            return nullptr;
        }
        problem("password incorrect--reenter: " + shown);
    }
}

bool ExtractRun::copyEntry(EntryStream &stream, int outFd, const zip_stat_t &st, uint64_t &produced,
                           std::string &error, bool &diskFull)
{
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

void ExtractRun::extractFile(zip_uint64_t index, const zip_stat_t &st, const CleanPath &clean,
                             const std::string &shown)
{
    const int32_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (isOwnMethod(method) && encrypted) {
        problem("skipping: " + shown + "  encrypted entries of this method are not supported");
        m_warned = true;
        return;
    }
    if (!isOwnMethod(method) && !zip_compression_method_supported(method, 0)) {
        problem("skipping: " + shown + "  unsupported compression method " + std::to_string(method));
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

void ExtractRun::writeFile(zip_uint64_t index, const zip_stat_t &entry, const zip_stat_t &st,
                           const CleanPath &clean, const std::string &shown)
{
    const int32_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
    const bool testing = m_options.TestOnly != 0;
    // The usual case (folder names kept as they are) copies nothing.
    std::vector<std::string> rewritten;
    if (!m_options.UseFolderNames)
        rewritten.push_back(clean.parts.back());
    if (m_options.SpaceToUnderscore) {
        const std::vector<std::string> &from = m_options.UseFolderNames ? clean.parts : rewritten;
        rewritten = cleanEntryPath(joinParts(from, from.size()), true).parts;
    }
    const std::vector<std::string> &parts =
        m_options.UseFolderNames && !m_options.SpaceToUnderscore ? clean.parts : rewritten;
    const std::string relative = joinParts(parts, parts.size());
    const std::string target = m_tree.root() == "/" ? "/" + relative : m_tree.root() + "/" + relative;

    int folderFd = -1;
    int outFd = -1;
    bool exists = false;
    const char *leaf = parts.back().c_str();
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (!testing) {
        folderFd = m_tree.folder(parts, parts.size() - 1);
        if (folderFd < 0) {
            // ENOTDIR/ELOOP: a file or a symbolic link stands where a folder
            // would go; we never write through it.
            problem("error: cannot create " + target + ": " + std::strerror(errno));
            m_warned = true;
            return;
        }
        // Most names are new: create at once, and only when something is
        // there already decide whether it may be replaced.
        outFd = openat(folderFd, leaf, kCreate, 0644);
        if (outFd < 0 && errno != EEXIST) {
            problem("error: cannot create " + target + ": " + std::strerror(errno));
            m_warned = true;
            return;
        }
        if (outFd < 0 && !mayReplace(folderFd, parts.back(), target, st, exists))
            return;
        const uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (!m_tree.roomForFile(folderFd, declared)) {
            discardNew(folderFd, leaf, outFd);
            problem("error: " + target + "  not extracted: it would leave less than the free-space reserve");
            m_diskFull = true;
            return;
        }
    }

    std::string password;
    std::unique_ptr<EntryStream> stream = openEntry(index, entry, shown, password);
    if (!stream) {
        discardNew(folderFd, leaf, outFd);
        return;
    }

    if (!testing && outFd < 0) {
        // Never write through what is there: remove it and create afresh.
        if (exists && unlinkat(folderFd, leaf, 0) != 0) {
            problem("error: cannot replace " + target + ": " + std::strerror(errno));
            m_warned = true;
            return;
        }
        outFd = openat(folderFd, leaf, kCreate, 0644);
        if (outFd < 0) {
            problem("error: cannot create " + target + ": " + std::strerror(errno));
            m_warned = true;
            return;
        }
    }

    uint64_t produced = 0;
    std::string error;
    bool diskFull = false;
    bool ok = copyEntry(*stream, outFd, st, produced, error, diskFull);
    if (!ok && stream->zipError() == ZIP_ER_CRC && (st.valid & ZIP_STAT_SIZE) && produced == st.size
        && isAe2(st)) {
        // libzip 1.7.3 compares AE-2 data with the CRC field, which AE-2
        // leaves 0. The HMAC is the real check: accept when it matches.
        stream.reset();
        ok = aesAuthenticates(m_zip, index, password.c_str());
        if (!ok)
            error = "authentication (HMAC) failed";
    }
    stream.reset();

    if (outFd >= 0) {
        if (ok && (st.valid & ZIP_STAT_MTIME)) {
            const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
            futimens(outFd, times);
        }
        if (::close(outFd) != 0 && ok) {
            ok = false;
            diskFull = errno == ENOSPC || errno == EDQUOT;
            error = std::strerror(errno);
        }
        if (!ok)
            unlinkat(folderFd, leaf, 0);
    }
    if (!ok) {
        problem("error: " + (testing ? shown : target) + "  " + error + " - file not kept");
        if (diskFull)
            m_diskFull = true;
        else
            m_damaged = true;
        return;
    }
    ++m_written;
    if (!saying())
        return;
    const char *verb = method == ZIP_CM_STORE ? " extracting: " : "  inflating: ";
    if (testing)
        say("    testing: " + shown + "   OK");
    else
        say(verb + target);
    if (!testing && isSymlinkEntry(m_zip, index))
        say("    linking: " + target + "  (symbolic link kept as a file holding its target)");
}
