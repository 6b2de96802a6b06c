#pragma once
// The code pages zip makers wrote entry names in, by the iconv name the
// library decodes with and the name people know them by. One table for the
// library, which decodes in them, and the archive list's menu, which offers
// them (header only: nothing crosses the library's border).

struct NamesEncoding {
    const char *iconvName;   // as iconv_open takes it
    const char *commonName;  // for people: "Japanese (Shift-JIS)"
};

inline constexpr NamesEncoding kNamesEncodings[] = {
    {"CP866", "Cyrillic (CP866)"},
    {"KOI8-R", "Cyrillic (KOI8-R)"},
    {"CP932", "Japanese (Shift-JIS)"},
    {"EUC-JP", "Japanese (EUC-JP)"},
    {"CP936", "Chinese Simplified (GBK)"},
    {"CP950", "Chinese Traditional (Big5)"},
    {"CP949", "Korean (CP949)"},
    {"CP737", "Greek (CP737)"},
    {"CP852", "Central European (CP852)"},
    {"CP857", "Turkish (CP857)"},
    {"CP850", "Western European (CP850)"},
    {"CP437", "Western (CP437)"},
    {"UTF-8", "Unicode (UTF-8)"},
};
