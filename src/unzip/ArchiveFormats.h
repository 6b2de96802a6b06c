#pragma once
// The short names of archive formats ("zip", "7z", "tar.gz", "gz"), from the
// values the library reports (UZ_OUT_FORMAT). One table for the driver, the
// lister's records and the window (header only: values cross the library's
// border, these words never go back across it).

#include "unzip32.h"

#include <cstdint>
#include <string>

inline const char *archiveFormatName(int32_t format)
{
    switch (format) {
    case UZ_FORMAT_ZIP: return "zip";
    case UZ_FORMAT_7Z: return "7z";
    case UZ_FORMAT_RAR: return "rar";
    case UZ_FORMAT_RAR5: return "rar5";
    case UZ_FORMAT_TAR: return "tar";
    case UZ_FORMAT_ISO9660: return "iso";
    case UZ_FORMAT_CAB: return "cab";
    case UZ_FORMAT_LHA: return "lha";
    case UZ_FORMAT_XAR: return "xar";
    case UZ_FORMAT_CPIO: return "cpio";
    case UZ_FORMAT_AR: return "ar";
    case UZ_FORMAT_RAW: return "";
    default: return "";
    }
}

inline const char *archiveFilterSuffix(int32_t filter)
{
    switch (filter) {
    case UZ_FILTER_GZIP: return "gz";
    case UZ_FILTER_BZIP2: return "bz2";
    case UZ_FILTER_XZ: return "xz";
    case UZ_FILTER_ZSTD: return "zst";
    case UZ_FILTER_LZ4: return "lz4";
    case UZ_FILTER_LZIP: return "lz";
    case UZ_FILTER_LZMA: return "lzma";
    case UZ_FILTER_COMPRESS: return "Z";
    default: return "";
    }
}

// "zip", "7z", "tar.gz", "cpio.xz"; a single compressed file is named by
// its compression alone ("gz", "zst"). "" for a value this build does not know.
inline std::string archiveFormatText(int32_t format, int32_t filter)
{
    const std::string base = archiveFormatName(format);
    const std::string suffix = archiveFilterSuffix(filter);
    if (base.empty())
        return format == UZ_FORMAT_RAW ? suffix : std::string();
    return suffix.empty() ? base : base + "." + suffix;
}
