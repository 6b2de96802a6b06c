#include "NamesEncoding.h"

#include <uchardet/uchardet.h>

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool sameName(const char *a, const std::string &b)
{
    return strcasecmp(a, b.c_str()) == 0;
}

// The detector's answers we take, and the code page each stands for: the
// OEM pages and Unix charsets zip makers wrote. Its Windows ANSI, ISO and
// Mac answers are left out: for names they are mostly a misreading of
// accented Latin in CP437.
struct DetectorAnswer {
    const char *answer;
    const char *iconvName;
    bool singleByte;
};
const DetectorAnswer kAnswers[] = {
    {"IBM866", "CP866", true},   {"KOI8-R", "KOI8-R", true},  {"SHIFT_JIS", "CP932", false},
    {"EUC-JP", "EUC-JP", false}, {"GB18030", "CP936", false}, {"BIG5", "CP950", false},
    {"UHC", "CP949", false},     {"EUC-KR", "CP949", false},  {"IBM852", "CP852", true},
    {"IBM857", "CP857", true},
};

// Whether the names read as accented Latin in CP437: every byte beyond ASCII
// is one of its accented letters (0x80-0xA5, and 0xE1 for "ß") and none
// stands in a run of three, as whole words of another script would.
bool looksLikeCp437Latin(const std::vector<const std::string *> &names)
{
    for (const std::string *name : names) {
        int run = 0;
        for (const char ch : *name) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                run = 0;
                continue;
            }
            if (++run >= 3 || !(c <= 0xA5 || c == 0xE1))
                return false;
        }
    }
    return true;
}

// The language ("ru") and territory ("RU") of a locale name.
void splitLocale(const std::string &locale, std::string &language, std::string &territory)
{
    const size_t end = locale.find_first_of(".@");
    const std::string head = locale.substr(0, end);
    const size_t underscore = head.find('_');
    language = head.substr(0, underscore);
    territory = underscore == std::string::npos ? std::string() : head.substr(underscore + 1);
    for (char &c : language)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char &c : territory)
        c = char(std::toupper(static_cast<unsigned char>(c)));
}

bool oneOf(const std::string &language, std::initializer_list<const char *> languages)
{
    for (const char *l : languages) {
        if (language == l)
            return true;
    }
    return false;
}

} // namespace

const NamesEncoding *findNamesEncoding(const std::string &iconvName)
{
    for (const NamesEncoding &e : kNamesEncodings) {
        if (sameName(e.iconvName, iconvName))
            return &e;
    }
    return nullptr;
}

const char *oemCodePageOf(const std::string &locale)
{
    std::string language, territory;
    splitLocale(locale, language, territory);
    if (oneOf(language, {"ru", "uk", "be", "bg"}))
        return "CP866";
    if (language == "ja")
        return "CP932";
    if (language == "zh")
        return oneOf(territory, {"TW", "HK", "MO"}) ? "CP950" : "CP936";
    if (language == "ko")
        return "CP949";
    if (language == "el")
        return "CP737";
    if (oneOf(language, {"pl", "cs", "sk", "hu", "hr", "sl", "ro", "bs", "sq"}))
        return "CP852";
    if (language == "tr")
        return "CP857";
    if (oneOf(language, {"de", "fr", "es", "it", "pt", "nl", "sv", "da", "no", "nb", "nn", "fi", "is", "ca",
                         "eu", "gl", "ga", "af", "id", "ms"}))
        return "CP850";
    return "CP437";
}

const char *userOemCodePage()
{
    // The order in which the C library itself looks for the character type.
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return oemCodePageOf(value);
    }
    return "CP437";
}

const NamesEncoding *detectNamesEncoding(const std::vector<const std::string *> &names)
{
    // A few hundred kilobytes tell the detector all it will learn.
    constexpr size_t kEnough = 256 * 1024;
    uchardet_t detector = uchardet_new();
    if (!detector)
        return nullptr;
    size_t fed = 0;
    for (const std::string *name : names) {
        if (fed >= kEnough)
            break;
        // One name per line, so that no character seems to run across two.
        uchardet_handle_data(detector, name->data(), name->size());
        uchardet_handle_data(detector, "\n", 1);
        fed += name->size() + 1;
    }
    uchardet_data_end(detector);
    const std::string answer = uchardet_get_charset(detector);
    uchardet_delete(detector);
    for (const DetectorAnswer &a : kAnswers) {
        if (!sameName(a.answer, answer))
            continue;
        if (a.singleByte && looksLikeCp437Latin(names))
            return nullptr;
        return findNamesEncoding(a.iconvName);
    }
    return nullptr;
}

NamesDecoder::NamesDecoder(const char *iconvName)
    : m_cd(iconv_open("UTF-8", iconvName))
{
}

NamesDecoder::~NamesDecoder()
{
    if (usable())
        iconv_close(static_cast<iconv_t>(m_cd));
}

bool NamesDecoder::usable() const
{
    return m_cd != reinterpret_cast<void *>(iconv_t(-1));
}

bool NamesDecoder::decode(const std::string &raw, std::string &text)
{
    if (!usable())
        return false;
    iconv_t cd = static_cast<iconv_t>(m_cd);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    // No code page here makes more than four UTF-8 bytes of one byte.
    text.assign(raw.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(raw.data());
    size_t inLeft = raw.size();
    char *out = text.data();
    size_t outLeft = text.size();
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)
        || iconv(cd, nullptr, nullptr, &out, &outLeft) == size_t(-1)) {
        text.clear();
        return false;
    }
    text.resize(text.size() - outLeft);
    // Some encodings a caller may name make a NUL of other bytes; a name
    // ends at its first NUL, whatever spelled it.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return true;
}
