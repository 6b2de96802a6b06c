// The library's outcomes as the archive object raises them.

#include "cUnzip.h"
#include "mUnzip_p.h"

#include <cstring>

// The archive object's kinds are the library's, number for number.
#define QF_SAME_KIND(ours, theirs) \
    static_assert(int32_t(UnzipOutcome::Kind::ours) == theirs, #ours " is " #theirs)
// Each check stops the build if a kind here and the library's number for it ever differ.
// toUnzipOutcome relies on this when it casts outcome.kind straight into Kind with no table, so a
// kind added on either side needs its own line here.
QF_SAME_KIND(Extracted, UZ_OUT_EXTRACTED);
QF_SAME_KIND(Folder, UZ_OUT_FOLDER);
QF_SAME_KIND(BadData, UZ_OUT_BAD_DATA);
QF_SAME_KIND(Encrypted, UZ_OUT_ENCRYPTED);
QF_SAME_KIND(Method, UZ_OUT_METHOD);
QF_SAME_KIND(CryptMethod, UZ_OUT_CRYPT_METHOD);
QF_SAME_KIND(UnsafeCleaned, UZ_OUT_UNSAFE_CLEANED);
QF_SAME_KIND(UnsafeSkipped, UZ_OUT_UNSAFE_SKIPPED);
QF_SAME_KIND(Overlap, UZ_OUT_OVERLAP);
QF_SAME_KIND(Missing, UZ_OUT_MISSING);
QF_SAME_KIND(NotWritten, UZ_OUT_NOT_WRITTEN);
QF_SAME_KIND(DiskReserve, UZ_OUT_DISK_RESERVE);
QF_SAME_KIND(SizesDisagree, UZ_OUT_SIZES_DISAGREE);
QF_SAME_KIND(NotSelected, UZ_OUT_NOT_SELECTED);
QF_SAME_KIND(KeptExisting, UZ_OUT_KEPT_EXISTING);
QF_SAME_KIND(SpecialFile, UZ_OUT_SPECIAL_FILE);
QF_SAME_KIND(NotZip, UZ_OUT_NOT_ZIP);
QF_SAME_KIND(CannotOpen, UZ_OUT_CANNOT_OPEN);
QF_SAME_KIND(Unreadable, UZ_OUT_UNREADABLE);
QF_SAME_KIND(EndDamaged, UZ_OUT_END_DAMAGED);
QF_SAME_KIND(Prepended, UZ_OUT_PREPENDED);
QF_SAME_KIND(MultiDisk, UZ_OUT_MULTI_DISK);
QF_SAME_KIND(Truncated, UZ_OUT_TRUNCATED);
QF_SAME_KIND(DirectoryUnreadable, UZ_OUT_DIRECTORY_UNREADABLE);
QF_SAME_KIND(CountDisagrees, UZ_OUT_COUNT_DISAGREES);
QF_SAME_KIND(Stopped, UZ_OUT_STOPPED);
QF_SAME_KIND(NamesEncoding, UZ_OUT_NAMES_ENCODING);
QF_SAME_KIND(TargetUnusable, UZ_OUT_TARGET_UNUSABLE);
QF_SAME_KIND(Format, UZ_OUT_FORMAT);
QF_SAME_KIND(NoChecksum, UZ_OUT_NO_CHECKSUM);
QF_SAME_KIND(NamesEncrypted, UZ_OUT_NAMES_ENCRYPTED);
QF_SAME_KIND(VolumeMissing, UZ_OUT_VOLUME_MISSING);
QF_SAME_KIND(LaterVolume, UZ_OUT_LATER_VOLUME);
QF_SAME_KIND(OverBudget, UZ_OUT_OVER_BUDGET);
QF_SAME_KIND(InnerArchive, UZ_OUT_INNER_ARCHIVE);
QF_SAME_KIND(NotListedInside, UZ_OUT_NOT_LISTED_INSIDE);
QF_SAME_KIND(TooLarge, UZ_OUT_TOO_LARGE);
#undef QF_SAME_KIND
// The ways a names encoding was chosen cross the border as plain numbers, and ArchiveAccount keeps
// them as an int in m_namesHow. They must match the library's number for number, just as the kinds
// do.
static_assert(int(UnzipOutcome::NamesDetected) == int(UZ_NAMES_DETECTED)
                  && int(UnzipOutcome::NamesLanguage) == int(UZ_NAMES_LANGUAGE)
                  && int(UnzipOutcome::NamesChosen) == int(UZ_NAMES_CHOSEN),
              "the ways a names encoding is chosen");
// The reasons an inner archive was not listed are used as int keys, as in
// ArchiveAccount::notListedInside. Checking them here keeps those keys the same as the library's
// values.
static_assert(int(UnzipOutcome::NestDepth) == UZ_NEST_DEPTH && int(UnzipOutcome::NestBudget) == UZ_NEST_BUDGET
                  && int(UnzipOutcome::NestItself) == UZ_NEST_ITSELF
                  && int(UnzipOutcome::NestNameTaken) == UZ_NEST_NAME_TAKEN
                  && int(UnzipOutcome::NestUnreadable) == UZ_NEST_UNREADABLE,
              "why an inner archive was not listed");
static_assert(int(UnzipOutcome::LargeMemory) == UZ_LARGE_MEMORY && int(UnzipOutcome::LargeHeader) == UZ_LARGE_HEADER
                  && int(UnzipOutcome::LargeDeclared) == UZ_LARGE_DECLARED,
              "why an archive was not decoded");

namespace {

// The library's text is decoded from the local 8-bit code page on Windows and from UTF-8
// elsewhere. name(), inside() and detail() all go through this, so a change here changes all three
// at once.
QString libraryText(QByteArrayView text)
{
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(text);
#else
    return QString::fromUtf8(text);
#endif
}

} // namespace

QString UnzipOutcome::name() const
{
    return libraryText(nameText);
}

QString UnzipOutcome::inside() const
{
    return libraryText(insideText);
}

QString UnzipOutcome::detail() const
{
    return libraryText(detailText);
}

// A null pointer leaves its field at its default. name and detail are measured with strlen up to
// their first NUL, while rawName, filePath and inside come with explicit lengths, so their length
// is taken from the library and never from the bytes.
UnzipOutcome toUnzipOutcome(const UzOutcome &outcome)
{
    UnzipOutcome o;
    o.kind = UnzipOutcome::Kind(outcome.kind);
    o.index = outcome.index;
    if (outcome.rawName)
        o.rawName = QByteArrayView(outcome.rawName, qsizetype(outcome.rawNameLength));
    if (outcome.name)
        o.nameText = QByteArrayView(outcome.name, qsizetype(std::strlen(outcome.name)));
    o.number = outcome.number;
    o.number2 = outcome.number2;
    if (outcome.detail)
        o.detailText = QByteArrayView(outcome.detail, qsizetype(std::strlen(outcome.detail)));
    // fileSize and fileTime are copied only along with a nonempty path. An outcome without a file
    // keeps their defaults, whatever the library put in those fields.
    if (outcome.filePath && outcome.filePathLength > 0) {
        o.filePath = QByteArrayView(outcome.filePath, qsizetype(outcome.filePathLength));
        o.fileSize = outcome.fileSize;
        o.fileTime = outcome.fileTime;
    }
    // A null or zero-length inside leaves insideText empty, which is how an outcome about the top
    // archive itself reads.
    if (outcome.inside && outcome.insideLength > 0)
        o.insideText = QByteArrayView(outcome.inside, qsizetype(outcome.insideLength));
    return o;
}

