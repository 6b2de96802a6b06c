#pragma once
// The file-name extensions of the formats the library reads, for the add
// dialog's "All Archives" choice and the lister's help (header only, plain
// C++). The library finds an archive's format from its content, never from
// these: they only help a person pick files. A multi-volume archive is added
// by its first part (".7z.001", ".part1.rar" ends in ".rar", ".zip").

#include <string>

inline constexpr const char *kArchiveExtensions[] = {
    "zip", "jar",
    "7z", "7z.001",
    "rar",
    "tar", "tgz", "tar.gz", "tbz", "tbz2", "tar.bz2", "txz", "tar.xz", "tzst", "tar.zst",
    "tar.lz4", "tar.lz", "tar.lzma", "tar.Z",
    "iso", "cab", "lha", "lzh", "xar", "cpio", "ar", "deb",
    "gz", "bz2", "xz", "zst", "lz4", "lz", "lzma", "Z",
};

// The extensions joined: archiveExtensionsText("*.", " ") gives
// "*.zip *.jar *.7z ...", archiveExtensionsText("", ", ") "zip, jar, 7z ...".
inline std::string archiveExtensionsText(const char *prefix, const char *separator)
{
    std::string text;
    for (const char *ext : kArchiveExtensions) {
        if (!text.empty())
            text += separator;
        text += prefix;
        text += ext;
    }
    return text;
}
