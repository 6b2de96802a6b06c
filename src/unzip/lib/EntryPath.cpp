#include "EntryPath.h"

#include <cctype>

CleanPath cleanEntryPath(const std::string &name, bool spaceToUnderscore)
{
    CleanPath result;
    size_t start = 0;
    // A drive letter ("C:", "C:\\x") names another root: drop it.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        start = 2;
        result.droppedUnsafe = true;
    }
    if (start < name.size() && (name[start] == '/' || name[start] == '\\'))
        result.droppedUnsafe = true;

    // Components are cut out whole, not gathered a character at a time.
    size_t end = name.find('\0', start);
    if (end == std::string::npos)
        end = name.size();  // else a name ends at its first NUL byte
    for (size_t begin = start; begin < end;) {
        size_t stop = begin;
        while (stop < end && name[stop] != '/' && name[stop] != '\\')
            ++stop;
        const size_t length = stop - begin;
        if (length == 0 || (length == 1 && name[begin] == '.')) {
            // harmless: "a//b" and "a/./b" mean a/b
        } else if (length == 2 && name[begin] == '.' && name[begin + 1] == '.') {
            result.droppedUnsafe = true;
        } else {
            result.parts.emplace_back(name, begin, length);
            if (spaceToUnderscore) {
                for (char &c : result.parts.back())
                    if (c == ' ')
                        c = '_';
            }
        }
        begin = stop + 1;
    }
    result.isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    return result;
}

static bool sameChar(char a, char b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool matchWildcard(const char *pattern, const char *text, bool caseSensitive)
{
    // Iterative matcher with one backtrack point: linear in practice, no
    // recursion depth to exhaust on hostile patterns.
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || (*pattern && sameChar(*pattern, *text, caseSensitive))) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

std::string joinParts(const std::vector<std::string> &parts, size_t count)
{
    std::string joined;
    size_t length = 0;
    for (size_t i = 0; i < count && i < parts.size(); ++i)
        length += parts[i].size() + 1;
    joined.reserve(length);
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i)
            joined += '/';
        joined += parts[i];
    }
    return joined;
}
