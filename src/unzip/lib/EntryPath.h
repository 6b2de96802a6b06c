#pragma once
// Turning an archive's entry name into something safe to create below the
// target folder, and matching names against include/exclude patterns.

#include <string>
#include <vector>

struct CleanPath {
    std::vector<std::string> parts;  // never "", "." or "..", never holds '/' or '\\'
    bool isFolder = false;           // the name ended with a separator
    bool droppedUnsafe = false;      // "..", a root or a drive letter was removed
};

// Works on path components, never on substrings: "/" and "\\" both separate
// levels, a leading "X:" drive is dropped, and so are empty, "." and ".."
// components. With spaceToUnderscore every blank becomes "_".
CleanPath cleanEntryPath(const std::string &name, bool spaceToUnderscore);

// "*" and "?" wildcards over the whole text ("/" is an ordinary character);
// without caseSensitive ASCII letters match either case.
bool matchWildcard(const char *pattern, const char *text, bool caseSensitive);

std::string joinParts(const std::vector<std::string> &parts, size_t count);
