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

    std::string part;
    auto flush = [&] {
        if (part.empty() || part == ".") {
            // harmless: "a//b" and "a/./b" mean a/b
        } else if (part == "..") {
            result.droppedUnsafe = true;
        } else {
            if (spaceToUnderscore) {
                for (char &c : part)
                    if (c == ' ')
                        c = '_';
            }
            result.parts.push_back(part);
        }
        part.clear();
    };
    for (size_t i = start; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\0')
            break;  // a name ends at its first NUL byte
        if (c == '/' || c == '\\')
            flush();
        else
            part += c;
    }
    const bool endsWithSeparator = !name.empty() && (name.back() == '/' || name.back() == '\\');
    flush();
    result.isFolder = endsWithSeparator;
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
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i)
            joined += '/';
        joined += parts[i];
    }
    return joined;
}
