// libFuzzer target for reading entry names: every input is the names of one
// archive (split at newlines; the first byte picks the locale, the caller's
// choice of encoding and which names carry the UTF-8 flag), decided together
// as an extraction decides them and then cut into path parts. Besides the
// sanitizers' own findings it aborts when a name is left undecided, holds a
// NUL, or yields a part that could leave the target folder.

#include "lib/EntryPath.h"
#include "lib/ZipDirectory.h"
#include "lib/ZipNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const kLocales[] = {"C.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8", "zh_TW.UTF-8",
                                "el_GR.UTF-8", "pl_PL.UTF-8", "tr_TR.UTF-8", "de_DE.UTF-8"};
const char *const kChoices[] = {nullptr, "", "auto", "CP866", "CP932", "CP936", "CP950", "CP949",
                                "CP737", "CP852", "CP857", "KOI8-R", "EUC-JP", "CP437", "UTF-8", "NO-SUCH"};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    const uint8_t pick = data[1];
    setenv("LC_ALL", kLocales[pick & 7], 1);
    const char *choice = kChoices[(pick >> 3) & 15];

    std::vector<ZipEntry> entries;
    size_t start = 2;
    for (size_t i = 2; i <= size; ++i) {
        if (i < size && data[i] != '\n')
            continue;
        ZipEntry e;
        const bool flagged = (flags >> (entries.size() % 8)) & 1;
        e.name = entryNameText(data + start, i - start, flagged, nullptr, 0, e.nameForm);
        entries.push_back(std::move(e));
        start = i + 1;
    }
    const NamesDecision decision = decideEntryNames(entries, choice);
    check(decision.iconvName.empty() == (decision.how == 0));
    for (const ZipEntry &e : entries) {
        check(e.nameForm == NameForm::Text);
        check(e.name.find('\0') == std::string::npos);
        const CleanPath clean = cleanEntryPath(e.name, false);
        for (const std::string &part : clean.parts) {
            check(!part.empty() && part != "." && part != "..");
            check(part.find('/') == std::string::npos && part.find('\\') == std::string::npos);
        }
    }
    return 0;
}
