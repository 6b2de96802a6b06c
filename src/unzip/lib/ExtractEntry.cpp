// Extracting (or testing) one file entry: refuse what cannot be read, ask
// for passwords, take the decoded data through EntryCheck into the file
// and keep the file only when every check passed (its target:
// ExtractTarget.cpp).

#include "ExtractRun.h"

#include "EntryCheck.h"
#include "EntryStream.h"
#include "ReadAhead.h"

#include <cerrno>
#include <cstring>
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

// CR LF for every LF that has no CR before it, `previous` carrying the last
// byte from one chunk to the next. out has room for twice n bytes; returns
// how many it holds.
size_t convertLineEnds(const char *in, size_t n, char *out, char &previous)
{
    size_t written = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == '\n' && previous != '\r')
            out[written++] = '\r';
        out[written++] = c;
        previous = c;
    }
    return written;
}

} // namespace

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
            outcome(UZ_OUT_BAD_DATA, int64_t(index));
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
        outcome(UZ_OUT_BAD_DATA, int64_t(index));
        return nullptr;
    }
    auto stream = storedSizesDiffer(entry) ? openStoredStream(archive, index, entry.comp_size, &zipError)
                                           : openLibzipStream(archive, index, nullptr, &zipError);
    if (!stream) {
        libzipProblem(shown, zipError);
        outcome(UZ_OUT_BAD_DATA, int64_t(index));
    }
    return stream;
}

std::unique_ptr<EntryStream> ExtractRun::openEncrypted(size_t index, const std::string &shown,
                                                       std::string &password)
{
    zip_t *archive = libzip();
    if (!archive) {
        problem("error: " + shown + "  cannot be read");
        m_damaged = true;
        outcome(UZ_OUT_BAD_DATA, int64_t(index));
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
                outcome(UZ_OUT_ENCRYPTED, int64_t(index));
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
            outcome(UZ_OUT_BAD_DATA, int64_t(index));
            return nullptr;
        }
        problem("password incorrect--reenter: " + shown);
    }
}

CheckVerdict ExtractRun::copyEntry(EntryStream &stream, EntryCheck &check, int outFd, const zip_stat_t &st,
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
    auto store = [&](const char *data, size_t size) {
        if (m_look)
            m_look->feed(data, size);
        if (convert) {
            size = convertLineEnds(data, size, converted, previous);
            data = converted;
        }
        stored += size;
        // With StoreNothing the file gets its size once the entry has passed
        // every check.
        return m_options.StoreNothing || storeChunk(outFd, data, size, sinceCheck, error, diskFull);
    };
    const BlockSink sink(store);
    // Testing only: the data is checked and goes nowhere.
    return readThrough(stream, check, buffer.data(), chunk, outFd < 0 ? nullptr : &sink, error);
}

bool ExtractRun::storeChunk(int outFd, const char *data, size_t size, uint64_t &sinceCheck, std::string &error,
                            bool &diskFull)
{
    if (!writeAll(outFd, data, size)) {
        m_writeErrno = errno;
        diskFull = errno == ENOSPC || errno == EDQUOT;
        error = std::strerror(errno);
        return false;
    }
    sinceCheck += size;
    if (sinceCheck < kSpaceCheckEvery)
        return true;
    sinceCheck = 0;
    if (!m_tree.roomFor(outFd, 0)) {
        diskFull = true;
        error = "disk full: the free-space reserve was reached";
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
        outcome(UZ_OUT_CRYPT_METHOD, int64_t(index), st.encryption_method);
        return;
    }
    if (!isOwnMethod(method) && !zip_compression_method_supported(method, 0)) {
        problem("skipping: " + shown + "  unsupported compression method " + methodName(method));
        m_warned = true;
        outcome(UZ_OUT_METHOD, int64_t(index), method, 0, methodName(method).c_str());
        return;
    }
    if (encrypted && !zip_encryption_method_supported(st.encryption_method, 0)) {
        problem("skipping: " + shown + "  unsupported encryption method");
        m_warned = true;
        outcome(UZ_OUT_CRYPT_METHOD, int64_t(index), st.encryption_method);
        return;
    }

    if (storedSizesDiffer(st)) {
        // Stored data is as long as it is: go by the compressed size and
        // keep the file only when its CRC-32 matches.
        problem(shown + ":  ucsize " + std::to_string(st.size) + " <> csize " + std::to_string(st.comp_size)
                + " for STORED entry; continuing with \"compressed\" size value");
        m_warned = true;
        m_sizesDisagree = true;
        zip_stat_t trusted = st;
        trusted.size = st.comp_size;
        writeFile(index, st, trusted, clean, shown);
        return;
    }
    writeFile(index, st, st, clean, shown);
}

bool ExtractRun::checkedCopy(size_t index, EntryStream *&stream, std::unique_ptr<EntryStream> &owned, Target &t,
                             const zip_stat_t &st, const std::string &password, std::string &error,
                             bool &diskFull)
{
    // libzip compares the CRC-32 of what it decodes itself; ours and the
    // plain data read from the file are summed by the check.
    EntryCheck check(st.size, !stream->checksCrc(), st.crc);
    uint64_t stored = 0;
    const CheckVerdict verdict = copyEntry(*stream, check, t.outFd, st, stored, error, diskFull);
    bool ok = verdict == CheckVerdict::Passed;
    t.size = stored;
    if (verdict == CheckVerdict::CrcMismatch && check.length() == st.size && isAe2(st)) {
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
        m_writeErrno = errno;
        error = std::strerror(errno);
    }
    return ok;
}

void ExtractRun::reportWritten(size_t index, const zip_stat_t &st, const Target &t, const std::string &shown)
{
    ++m_written;
    writtenOutcome(index, UZ_OUT_EXTRACTED, m_options.TestOnly ? nullptr : &t);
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

bool ExtractRun::takeChecked(size_t index, ReadAhead::Result &checked)
{
    if (m_ahead && m_ahead->covers(index))
        checked = m_ahead->take(index);
    else if (m_workers && m_workers->covers(index))
        checked = m_workers->take(index);
    else
        return false;
    return !checked.fallback;
}

void ExtractRun::writeFile(size_t index, const zip_stat_t &entry, const zip_stat_t &st, const CleanPath &clean,
                           const std::string &shown)
{
    const bool testing = m_options.TestOnly != 0;
    Target t;
    chooseTarget(clean, t);
    if (!testing && !createTarget(t, st))
        return;

    ReadAhead::Result checked;
    if (takeChecked(index, checked)) {
        if (t.outFd < 0 && !recreateTarget(t))
            return;
        bool ok = checked.verdict == CheckVerdict::Passed;
        t.size = checked.length;
        if (ok && ftruncate(t.outFd, off_t(checked.length)) != 0) {
            ok = false;
            m_writeErrno = errno;
            checked.error = std::strerror(errno);
        }
        if (finishFile(index, st, t, shown, ok, checked.error, false) && nesting())
            archiveAhead(index, entry, st, t, checked);
        return;
    }

    // Inside an archive within an archive, nothing stored: the same bytes
    // as an entry that passed are not decoded again.
    const bool repeats = m_nest && m_options.StoreNothing && !testing;
    if (repeats && writeRepeat(index, entry, st, t, shown))
        return;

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
    // The smallest archive we read (an empty zip's end record) has 22 bytes.
    if (nesting() && !testing && st.size >= 18 && !isSymlink(index))
        m_look = lookAtContent(st.size, (st.valid & ZIP_STAT_CRC) && st.crc != 0 ? &st.crc : nullptr);
    const bool ok = checkedCopy(index, stream, owned, t, st, password, error, diskFull);
    owned.reset();
    if (m_look)
        m_look->end();
    if (finishFile(index, st, t, shown, ok, error, diskFull)) {
        if (m_look && m_look->archive())
            afterArchiveContent(t, m_look->held());
        if (repeats)
            rememberPassed(index, entry, st, m_look.get());
    }
    m_look.reset();
}

bool ExtractRun::finishFile(size_t index, const zip_stat_t &st, Target &t, const std::string &shown, bool ok,
                            std::string &error, bool diskFull)
{
    ok = keepOrDiscard(t, st, ok, error, diskFull);
    if (!ok) {
        notKept(index, shown, t, error, diskFull);
        return false;
    }
    reportWritten(index, st, t, shown);
    return true;
}
