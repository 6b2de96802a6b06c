#pragma once
// The code pages entry names without the UTF-8 flag were written in, and the
// three ways of choosing one for an archive: a charset detector's answer
// over all its names, the OEM code page of the user's language, or the
// caller's choice. Nothing here knows about zip entries (ZipNames.h does).

#include "../NamesEncodings.h"

#include <string>
#include <vector>

// The encoding known by this iconv name (any case), or null.
const NamesEncoding *findNamesEncoding(const std::string &iconvName);

// The OEM code page of the language of a locale name such as "ru_RU.UTF-8"
// ("CP437" for C, POSIX, English and every language without one of its own).
const char *oemCodePageOf(const std::string &locale);
// The same for the user's locale: LC_ALL, else LC_CTYPE, else LANG.
const char *userOemCodePage();

// What a charset detector makes of the names taken together, when its answer
// is one of the legacy encodings zip makers wrote and the bytes do not look
// like the accented Latin that CP437 reads right; null otherwise.
const NamesEncoding *detectNamesEncoding(const std::vector<const std::string *> &names);

// Names from one encoding into UTF-8, through iconv; decode() is false when
// the bytes are not valid in that encoding.
class NamesDecoder {
public:
    explicit NamesDecoder(const char *iconvName);
    ~NamesDecoder();
    NamesDecoder(const NamesDecoder &) = delete;
    NamesDecoder &operator=(const NamesDecoder &) = delete;
    bool usable() const;
    bool decode(const std::string &raw, std::string &text);

private:
    void *m_cd;  // an iconv_t
};
