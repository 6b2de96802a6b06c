#include "ZipNames.h"

#include "../unzip32.h"
#include "NamesEncoding.h"
#include "ZipDirectory.h"
#include "ZipFormat.h"

#include <zip.h>

#include <strings.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

enum class Guess { Ascii, Utf8, Cp437 };

// libzip's guess: plain ASCII (with TAB, CR and LF), else UTF-8 when every
// other byte starts or continues a 2- to 4-byte sequence, else CP437.
// `controlsAreText` lets control bytes pass as ASCII (for flagged names).
Guess guessEncoding(const unsigned char *s, size_t n, bool controlsAreText)
{
    Guess guess = Guess::Ascii;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = s[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t' || (controlsAreText && c < 128))
            continue;
        size_t more;
        if ((c & 0xE0) == 0xC0)
            more = 1;
        else if ((c & 0xF0) == 0xE0)
            more = 2;
        else if ((c & 0xF8) == 0xF0)
            more = 3;
        else
            return Guess::Cp437;
        if (i + more >= n)
            return Guess::Cp437;
        for (size_t j = 1; j <= more; ++j) {
            if ((s[i + j] & 0xC0) != 0x80)
                return Guess::Cp437;
        }
        i += more;
        guess = Guess::Utf8;
    }
    return guess;
}

void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// libzip's own CP437 table, read back from libzip once: a one-entry archive
// in memory whose name holds every byte that is not printable ASCII, and
// the text libzip gives for it. What we show is what libzip would show.
const std::array<uint32_t, 256> &cp437Table()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t b = 0; b < 256; ++b)
            t[b] = b;
        std::string name;
        for (int b = 1; b < 256; ++b) {
            if (b < 0x20 || b >= 0x7F)
                name.push_back(char(b));
        }
        using namespace zipformat;
        std::string zip;
        putLe(zip, kLocalSignature, 4);
        putLe(zip, 20, 2); putLe(zip, 0, 2); putLe(zip, 0, 2);   // needed, flags, stored
        putLe(zip, 0, 4); putLe(zip, 0, 4); putLe(zip, 0, 4); putLe(zip, 0, 4);  // time, crc, sizes
        putLe(zip, name.size(), 2); putLe(zip, 0, 2);
        zip += name;
        const size_t dir = zip.size();
        putLe(zip, kCentralSignature, 4);
        putLe(zip, 20, 2); putLe(zip, 20, 2); putLe(zip, 0, 2); putLe(zip, 0, 2);
        putLe(zip, 0, 4); putLe(zip, 0, 4); putLe(zip, 0, 4); putLe(zip, 0, 4);
        putLe(zip, name.size(), 2); putLe(zip, 0, 2); putLe(zip, 0, 2);
        putLe(zip, 0, 2); putLe(zip, 0, 2); putLe(zip, 0, 4); putLe(zip, 0, 4);
        zip += name;
        const size_t dirSize = zip.size() - dir;
        putLe(zip, kEndSignature, 4);
        putLe(zip, 0, 4); putLe(zip, 1, 2); putLe(zip, 1, 2);
        putLe(zip, dirSize, 4); putLe(zip, dir, 4); putLe(zip, 0, 2);

        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
        zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        const char *text = archive ? zip_get_name(archive, 0, ZIP_FL_ENC_GUESS) : nullptr;
        // Decode libzip's UTF-8 back into one code point per original byte.
        size_t at = 0;
        const size_t length = text ? std::strlen(text) : 0;
        for (unsigned char b : name) {
            if (at >= length)
                break;
            const unsigned char lead = uint8_t(text[at]);
            const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
            uint32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
            for (size_t k = 1; k < n && at + k < length; ++k)
                cp = (cp << 6) | (uint8_t(text[at + k]) & 0x3F);
            t[b] = cp;
            at += n;
        }
        if (archive)
            zip_discard(archive);
        else if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return t;
    }();
    return table;
}

std::string fromCp437(const unsigned char *s, size_t n)
{
    const std::array<uint32_t, 256> &table = cp437Table();
    std::string out;
    out.reserve(n * 3);
    for (size_t i = 0; i < n; ++i)
        appendUtf8(out, table[s[i]]);
    return out;
}

bool beyondAscii(const unsigned char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (s[i] >= 0x80)
            return true;
    }
    return false;
}

// What libzip makes of a name left undecided.
void readAsLibzipDoes(ZipEntry &e)
{
    if (e.nameForm == NameForm::Raw)
        e.name = fromCp437(reinterpret_cast<const unsigned char *>(e.name.data()), e.name.size());
    e.nameForm = NameForm::Text;
}

// Decodes every undecided name from `iconvName`. A name that cannot be
// decoded is read as libzip reads it; but when `allOrNothing`, such a name
// that does not read as UTF-8 either means the encoding is wrong for this
// archive: then nothing changes and the answer is false.
bool decodeAll(const std::vector<ZipEntry *> &undecided, const char *iconvName, bool allOrNothing)
{
    NamesDecoder decoder(iconvName);
    if (!decoder.usable())
        return false;
    std::vector<std::string> texts(undecided.size());
    std::vector<char> failed(undecided.size(), 0);
    for (size_t i = 0; i < undecided.size(); ++i) {
        if (decoder.decode(undecided[i]->name, texts[i]))
            continue;
        if (allOrNothing && undecided[i]->nameForm == NameForm::Raw)
            return false;
        failed[i] = 1;
    }
    for (size_t i = 0; i < undecided.size(); ++i) {
        if (failed[i]) {
            readAsLibzipDoes(*undecided[i]);
        } else {
            undecided[i]->name = std::move(texts[i]);
            undecided[i]->nameForm = NameForm::Text;
        }
    }
    return true;
}

NamesDecision decision(const NamesEncoding *encoding, const std::string &iconvName, int how)
{
    return {encoding ? encoding->iconvName : iconvName, encoding ? encoding->commonName : iconvName, how};
}

bool isAutomatic(const char *choice)
{
    return !choice || !*choice || strcasecmp(choice, "auto") == 0;
}

// UTF-8 and CP437 are read as libzip reads them (its CP437 shows control
// bytes as pictures, iconv's does not).
bool readsAsLibzip(const std::string &iconvName)
{
    return strcasecmp(iconvName.c_str(), "CP437") == 0 || strcasecmp(iconvName.c_str(), "UTF-8") == 0
           || strcasecmp(iconvName.c_str(), "UTF8") == 0;
}

} // namespace

std::string entryNameText(const unsigned char *raw, size_t length, bool utf8Flag,
                          const unsigned char *extra, size_t extraLength, NameForm &form)
{
    form = NameForm::Text;
    size_t fieldSize = 0;
    if (const unsigned char *field =
            zipformat::findExtra(extra, extraLength, zipformat::kExtraUnicodePath, fieldSize)) {
        if (fieldSize >= 5 && field[0] == 1 && zipformat::le32(field + 1) == zipCrc32(0, raw, length)
            && guessEncoding(field + 5, fieldSize - 5, false) != Guess::Cp437) {
            raw = field + 5;
            length = fieldSize - 5;
            utf8Flag = true;
        }
    }
    const void *nul = std::memchr(raw, 0, length);
    const size_t kept = nul ? size_t(static_cast<const unsigned char *>(nul) - raw) : length;
    // The encoding is judged on the whole name, as libzip judges it.
    const Guess guess = guessEncoding(raw, length, utf8Flag);
    if (!utf8Flag && beyondAscii(raw, length))
        form = guess == Guess::Cp437 ? NameForm::Raw : NameForm::RawUtf8;
    if (form != NameForm::Text || guess != Guess::Cp437)
        return std::string(reinterpret_cast<const char *>(raw), kept);
    return fromCp437(raw, kept);
}

NamesDecision decideEntryNames(std::vector<ZipEntry> &entries, const char *choice)
{
    std::vector<ZipEntry *> undecided;
    std::vector<const std::string *> rawNames;
    for (ZipEntry &e : entries) {
        if (e.nameForm == NameForm::Text)
            continue;
        undecided.push_back(&e);
        if (e.nameForm == NameForm::Raw)
            rawNames.push_back(&e.name);
    }
    if (undecided.empty())
        return {};
    NamesDecision decided;
    if (!isAutomatic(choice)) {
        // The caller's choice, for every name it can decode.
        if (!readsAsLibzip(choice) && decodeAll(undecided, choice, false))
            decided = decision(findNamesEncoding(choice), choice, UZ_NAMES_CHOSEN);
    } else if (!rawNames.empty()) {
        // Names that all read as UTF-8 are UTF-8 (macOS writes them without
        // the flag); otherwise the detector, then the user's language.
        const NamesEncoding *detected = detectNamesEncoding(rawNames);
        const char *language = userOemCodePage();
        if (detected && !readsAsLibzip(detected->iconvName) && decodeAll(undecided, detected->iconvName, true))
            decided = decision(detected, detected->iconvName, UZ_NAMES_DETECTED);
        else if (!readsAsLibzip(language) && decodeAll(undecided, language, true))
            decided = decision(findNamesEncoding(language), language, UZ_NAMES_LANGUAGE);
    }
    for (ZipEntry *e : undecided)
        readAsLibzipDoes(*e);  // what no decision decoded
    return decided;
}

void reportNamesDecision(const NamesDecision &decision, USERFUNCTIONS *callbacks)
{
    if (decision.iconvName.empty() || !callbacks || !callbacks->outcome)
        return;
    UzOutcome outcome{};
    outcome.kind = UZ_OUT_NAMES_ENCODING;
    outcome.index = -1;
    outcome.rawName = decision.iconvName.c_str();
    outcome.rawNameLength = uint32_t(decision.iconvName.size());
    outcome.name = "";
    outcome.number = decision.how;
    outcome.detail = decision.commonName.c_str();
    callbacks->outcome(&outcome);
}
