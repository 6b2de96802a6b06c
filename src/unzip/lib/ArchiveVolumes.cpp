/*
 * Works out, from file names and which regular files exist beside the given one, the parts of a
 * split 7z or RAR archive in reading order, then reads bytes across those parts as one offset
 * space. findVolumes matches against a lowercased name but builds paths from the name as given:
 * for a later part it gives only the first part's path, for a first part collectParts lists the
 * numbered parts that follow it. A name matching no scheme is a single part.
 */
#include "ArchiveVolumes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string &path)
{
    struct stat st {};
    // Follows symbolic links; anything but a regular file counts as absent.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool allDigits(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The number n written with `width` digits at least.
std::string numbered(unsigned long n, size_t width)
{
    std::string digits = std::to_string(n);
    // Pads only: numbered(7, 3) is "007", while numbered(1234, 3) stays "1234".
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string lower(std::string text)
{
    // ASCII only, so the lowered name keeps its length and positions found in it fit the name as
    // given.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Parts named stem + number + tail, numbered from `from`: every one found,
// and a gap (a later part there while one before it is not) as missing.
void collectParts(ArchiveVolumes &v, const std::string &stem, const std::string &tail, unsigned long from,
                  size_t width)
{
    unsigned long n = from;
    for (;; ++n) {
        const std::string part = stem + numbered(n, width) + tail;
        if (!exists(part))
            break;
        v.parts.push_back(part);
    }
    v.multiPart = true;
    // The first number with no file; missing is set only when the number after it exists. Example:
    // .001, .002 and .004 present give parts .001 and .002, with following and missing both .003.
    v.following = stem + numbered(n, width) + tail;
    if (exists(stem + numbered(n + 1, width) + tail))
        v.missing = stem + numbered(n, width) + tail;
}

} // namespace

ArchiveVolumes findVolumes(const std::string &path)
{
    ArchiveVolumes v;
    const size_t slash = path.rfind('/');
    const std::string name = lower(slash == std::string::npos ? path : path.substr(slash + 1));
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string original = path.substr(folder.size());

    // x.7z.001, x.7z.002, ...
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && endsWith(name.substr(0, dot), ".7z") && allDigits(name.substr(dot + 1))) {
        const std::string digits = name.substr(dot + 1);
        const std::string stem = folder + original.substr(0, dot + 1);
        const unsigned long n = std::strtoul(digits.c_str(), nullptr, 10);
        // Given "x.7z.003", returns "x.7z.001" in the same digit width without checking that it
        // exists.
        if (n > 1) {
            v.first = stem + numbered(1, digits.size());
            return v;
        }
        collectParts(v, stem, "", 1, digits.size());
        if (v.parts.empty())
            v.parts.push_back(path);
        return v;
    }
    // x.part1.rar, x.part2.rar, ... (any number of digits)
    if (endsWith(name, ".rar")) {
        const size_t part = name.rfind(".part");
        const std::string digits = part == std::string::npos ? std::string()
                                                             : name.substr(part + 5, name.size() - 4 - part - 5);
        if (allDigits(digits)) {
            const std::string stem = folder + original.substr(0, part + 5);
            const std::string tail = original.substr(name.size() - 4);
            const unsigned long n = std::strtoul(digits.c_str(), nullptr, 10);
            if (n > 1) {
                v.first = stem + numbered(1, digits.size()) + tail;
                return v;
            }
            collectParts(v, stem, tail, n, digits.size());
            if (v.parts.empty())
                v.parts.push_back(path);
            return v;
        }
        // x.rar with x.r00, x.r01, ... beside it
        v.parts.push_back(path);
        // Keeps the case of path: "X.RAR" looks for "X.R00", "X.R01" and so on.
        const std::string stem = path.substr(0, path.size() - 2);  // "x.r"
        collectParts(v, stem, "", 0, 2);
        // Replaces the flag collectParts always sets: multi-part only if some .rNN part was found
        // or one is missing while the next is present.
        v.multiPart = v.parts.size() > 1 || !v.missing.empty();
        return v;
    }
    // x.r00, x.r01, ...: later parts of x.rar
    if (dot != std::string::npos && name.size() - dot == 4 && name[dot + 1] == 'r' && allDigits(name.substr(dot + 2))) {
        // "x.r05" gives "x.rar"; only when that file exists is this a later part, otherwise the
        // name is read as one file.
        const std::string first = folder + original.substr(0, dot) + original.substr(dot, 2) + "ar";
        if (exists(first)) {
            v.first = first;
            return v;
        }
    }
    v.parts.push_back(path);
    return v;
}

bool readAcrossParts(const std::vector<std::string> &parts, int firstFd, uint64_t offset, void *buffer, size_t size)
{
    auto *to = static_cast<unsigned char *>(buffer);
    uint64_t partStart = 0;
    for (size_t i = 0; i < parts.size() && size > 0; ++i) {
        // Later parts are opened for each call and closed again; those wholly before offset are
        // still opened, as their sizes place the parts after them.
        const int fd = i == 0 ? firstFd : ::open(parts[i].c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        const bool sized = fd >= 0 && ::fstat(fd, &st) == 0;
        const uint64_t partSize = sized ? uint64_t(st.st_size) : 0;
        // Example: two parts of 100 bytes, offset 90, size 20: 10 bytes from the first at 90, then
        // 10 from the second at 0.
        while (sized && size > 0 && offset < partStart + partSize) {
            const size_t n = size_t(std::min<uint64_t>(size, partStart + partSize - offset));
            const ssize_t got = ::pread(fd, to, n, off_t(offset - partStart));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            to += got;
            offset += uint64_t(got);
            size -= size_t(got);
        }
        if (i > 0 && fd >= 0)
            ::close(fd);
        if (!sized)
            return false;
        partStart += partSize;
    }
    return size == 0;
}
