/*
 * Keeps the account of one archive's listing. addOutcome folds each outcome into counters, flags
 * and texts, and routes outcomes from inside nested archives to a child account per chain;
 * setResult adds the run's final code. lossLines and noteLines render this state as sentences,
 * with child lines prefixed by their chain. toBytes and fromBytes store the same state, children
 * included, in a versioned QDataStream record.
 */
#include "ArchiveAccount.h"

#include "ArchiveFormats.h"
#include "unzip32.h"

#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>

#include <cstring>

namespace {

// Upper bound on inner archives whose loss lines are spelled out in lossLines; the rest are only
// counted.
constexpr int kInnerArchivesNamed = 20;

// Clears the inside text so the child account treats the outcome as its own top-level one and
// handles it in the switch of addOutcome instead of routing it again.
UnzipOutcome stripInside(const UnzipOutcome &o)
{
    UnzipOutcome plain = o;
    plain.insideText = QByteArrayView();
    return plain;
}

// Chooses the singular only for exactly one: entries(1, "entry", "entries") gives "1 entry", while
// 0 or 3 give the plural.
QString entries(qint64 n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString systemError(qint64 number)
{
    return QString::fromLocal8Bit(std::strerror(int(number)));
}

} // namespace

ArchiveAccount::ArchiveAccount(const QString &archive) : m_archive(archive) {}

// Returns the child account for a chain, creating it on first use and recording the chain in
// m_innerOrder so reports keep first-seen order.
ArchiveAccount &ArchiveAccount::innerAccount(const QString &chain)
{
    std::shared_ptr<ArchiveAccount> &slot = m_inner[chain];
    if (!slot) {
        slot = std::make_shared<ArchiveAccount>(chain);
        m_innerOrder << chain;
    } else if (slot.use_count() > 1) {
        slot = std::make_shared<ArchiveAccount>(*slot);
    }
    return *slot;
}

const ArchiveAccount *ArchiveAccount::inner(const QString &chain) const
{
    const auto it = m_inner.find(chain);
    return it == m_inner.end() ? nullptr : it->second.get();
}

void ArchiveAccount::addOutcome(const UnzipOutcome &o)
{
    using Kind = UnzipOutcome::Kind;
    // Every outcome is counted by kind here, including those later passed to a child or dropped.
    m_outcomes[o.kind] += 1;
    if (o.kind == Kind::InnerArchive) {
        m_innerListed += 1;
        return;
    }
    if (o.kind == Kind::NotListedInside) {
        // The count is kept by the reason code in number. Only the first chain per reason is kept
        // for the report; later ones only add to the count.
        m_notInside[int(o.number)] += 1;
        if (!m_firstNotInside.contains(int(o.number)))
            m_firstNotInside.insert(int(o.number), o.inside());
        return;
    }
    if (!o.insideText.isEmpty()) {
        // A file that only started like an archive is a file, nothing
        // more; a stop is the whole run's, said by its result.
        if (o.kind != Kind::NotZip && o.kind != Kind::Stopped && o.kind != Kind::Format)
            innerAccount(o.inside()).addOutcome(stripInside(o));
        // Returning here keeps inside outcomes out of this account's own fields, so each shows
        // once, under its chain's prefix.
        return;
    }
    switch (o.kind) {
    case Kind::Extracted: case Kind::Folder: case Kind::NotSelected: case Kind::KeptExisting:
        break;
    case Kind::BadData: m_losses[Loss::BadData] += 1; break;
    case Kind::Encrypted: m_losses[Loss::Encrypted] += 1; break;
    // A method outcome without detail text is filed under "unknown", so every such entry still
    // appears in the per-method lines.
    case Kind::Method: countMethod(o.detailText.isEmpty() ? QStringLiteral("unknown") : o.detail()); break;
    case Kind::CryptMethod: countMethod(QStringLiteral("encryption")); break;
    case Kind::UnsafeCleaned: case Kind::UnsafeSkipped: m_losses[Loss::Unsafe] += 1; break;
    case Kind::Overlap: m_losses[Loss::Overlap] += 1; break;
    case Kind::Missing: m_losses[Loss::Missing] += 1; break;
    case Kind::NotWritten: m_losses[Loss::NotWritten] += 1; break;
    case Kind::DiskReserve: m_losses[Loss::DiskFull] += 1; break;
    case Kind::SizesDisagree: m_losses[Loss::SizesDisagree] += 1; break;
    case Kind::NotZip: m_notZip = true; break;
    // Single text fields keep the last outcome's text. Unreadable and TooLarge share m_unreadable,
    // so whichever came last is shown.
    case Kind::CannotOpen: m_cannotOpen = systemError(o.number); break;
    case Kind::Unreadable: m_unreadable = o.detail(); break;
    case Kind::TooLarge: m_unreadable = QStringLiteral("not decoded, ") + o.detail(); break;
    case Kind::EndDamaged: m_endDamaged = true; break;
    case Kind::Prepended: m_prepended = true; break;
    case Kind::MultiDisk: m_multiDisk = true; break;
    // Both record the recovered count in one field, and the flag picks the wording. lossLines
    // prints the line only when the count is 0 or more.
    case Kind::Truncated: case Kind::DirectoryUnreadable:
        m_recovered = o.number;
        m_directoryUnreadable = o.kind == Kind::DirectoryUnreadable;
        break;
    case Kind::CountDisagrees:
        // These hold the end record's count and the count actually found. Fewer found is a loss in
        // lossLines; more found is only a note in noteLines.
        m_claimed = o.number;
        m_found = o.number2;
        break;
    case Kind::Stopped: m_stopped = true; break;
    case Kind::NamesEncoding:
        m_namesEncoding = o.detail();
        m_namesHow = int(o.number);
        break;
    case Kind::TargetUnusable: m_targetUnusable = systemError(o.number); break;
    case Kind::Format:
        m_format = QString::fromStdString(archiveFormatText(int32_t(o.number), int32_t(o.number2)));
        break;
    case Kind::NoChecksum: m_noChecksum = true; break;
    case Kind::NamesEncrypted: m_namesEncrypted = true; break;
    case Kind::VolumeMissing: {
        const QString part = o.detail();
        if (!m_missingVolumes.contains(part))
            m_missingVolumes << part;
        break;
    }
    case Kind::LaterVolume: m_firstVolume = QFileInfo(o.detail()).fileName(); break;
    case Kind::OverBudget: m_losses[Loss::OverBudget] += 1; break;
    case Kind::InnerArchive: case Kind::NotListedInside: break;  // taken above
    }
}

// Each undecodable method counts as one Method loss and, separately, under its name for its own
// line.
void ArchiveAccount::countMethod(const QString &name)
{
    m_losses[Loss::Method] += 1;
    m_methods[name] += 1;
}

void ArchiveAccount::setResult(int32_t code)
{
    // The code is always stored, but it sets a flag or text only when no outcome already explained
    // the failure. A UZ_NOZIP after CannotOpen, encrypted names or a missing or later volume adds
    // no "not a zip archive" line, and -1 keeps any existing Unreadable text.
    m_result = code;
    // The outcomes say why; the code alone only when none did.
    if (code == UZ_NOZIP && m_cannotOpen.isEmpty() && !m_namesEncrypted && m_firstVolume.isEmpty()
        && m_missingVolumes.isEmpty())
        m_notZip = true;
    else if (code == UZ_CTRLC)
        m_stopped = true;
    else if (code == -1 && m_unreadable.isEmpty())
        m_unreadable = QStringLiteral("the unzip32 library could not be loaded");
}

bool ArchiveAccount::complete() const
{
    // Complete means no loss line at all, children included; notes do not count.
    return lossLines().isEmpty();
}

QStringList ArchiveAccount::lossLines() const
{
    QStringList lines;
    // Line order here is the order shown: the archive's own failures, then counted losses, then
    // inner archives, with a stop last.
    if (!m_notListed.isEmpty())
        lines << QStringLiteral("not listed: ") + m_notListed;
    // An open failure takes the place of "not a zip archive"; the two are never both shown.
    if (!m_cannotOpen.isEmpty())
        lines << QStringLiteral("could not be opened: ") + m_cannotOpen;
    else if (m_notZip)
        lines << QStringLiteral("not a zip archive");
    if (m_namesEncrypted)
        lines << QStringLiteral("names are encrypted: nothing can be listed without the password");
    if (!m_missingVolumes.isEmpty())
        lines << (m_missingVolumes.size() == 1 ? QStringLiteral("part %1 is missing or could not be read")
                                               : QStringLiteral("parts %1 are missing or could not be read"))
                     .arg(m_missingVolumes.join(QLatin1String(", ")));
    if (!m_targetUnusable.isEmpty())
        lines << QStringLiteral("the scratch folder could not be used: ") + m_targetUnusable;
    if (!m_unreadable.isEmpty())
        lines << QStringLiteral("could not be read: ") + m_unreadable;
    if (m_recovered >= 0)
        lines << (m_directoryUnreadable ? QStringLiteral("central directory unreadable, ")
                                        : QStringLiteral("truncated, "))
                     + entries(m_recovered, "entry", "entries") + QStringLiteral(" recovered");
    // Only a shortfall is a loss. For example, claimed 10 and found 7 gives "the end record claims
    // 10 entries, only 7 found".
    if (m_claimed >= 0 && m_found < m_claimed)
        lines << QStringLiteral("the end record claims %1, only %2 found")
                     .arg(entries(m_claimed, "entry", "entries")).arg(m_found);
    const auto n = [&](Loss kind) { return m_losses.value(kind); };
    if (n(Loss::Encrypted))
        lines << entries(n(Loss::Encrypted), "encrypted entry", "encrypted entries")
                     + QStringLiteral(" skipped (no password is asked)");
    // The "encryption" key, from CryptMethod, gets its own wording; every other key is named in
    // parentheses.
    for (auto it = m_methods.cbegin(); it != m_methods.cend(); ++it) {
        lines << (it.key() == QLatin1String("encryption")
                      ? entries(it.value(), "entry", "entries")
                            + QStringLiteral(" in an encryption method we cannot decode")
                      : entries(it.value(), "entry", "entries")
                            + QStringLiteral(" in a method we cannot decode (%1)").arg(it.key()));
    }
    if (n(Loss::BadData))
        lines << entries(n(Loss::BadData), "entry failed its", "entries failed their")
                     + QStringLiteral(" CRC or length check");
    if (n(Loss::SizesDisagree))
        lines << entries(n(Loss::SizesDisagree), "stored entry declares a size", "stored entries declare sizes")
                     + QStringLiteral(" other than the data held (listed at the size held)");
    if (n(Loss::Missing))
        lines << entries(n(Loss::Missing), "entry", "entries")
                     + QStringLiteral(" whose data is not in this file (a missing part of a split archive?)");
    if (n(Loss::Unsafe))
        lines << entries(n(Loss::Unsafe), "unsafe name", "unsafe names") + QStringLiteral(" cleaned or skipped");
    if (n(Loss::Overlap))
        lines << entries(n(Loss::Overlap), "entry", "entries")
                     + QStringLiteral(" refused as overlapping (possible zip bomb)");
    if (n(Loss::DiskFull))
        lines << entries(n(Loss::DiskFull), "entry", "entries")
                     + QStringLiteral(" skipped to keep the disk from filling");
    if (n(Loss::NotWritten))
        lines << entries(n(Loss::NotWritten), "entry", "entries") + QStringLiteral(" could not be written");
    if (n(Loss::OverBudget))
        lines << entries(n(Loss::OverBudget), "entry", "entries")
                     + QStringLiteral(" not read: the byte budget for archives within archives was spent");
    // Adds a line only when some archive was left unlisted for that reason, naming the first chain
    // recorded for it.
    const auto notInside = [&](int reason, const char *why) {
        if (const int count = m_notInside.value(reason))
            lines << entries(count, "archive within an archive", "archives within archives")
                         + QStringLiteral(" not listed inside (%1), the first %2")
                               .arg(QLatin1String(why), m_firstNotInside.value(reason));
    };
    notInside(UnzipOutcome::NestBudget, "the byte budget for archives within archives was spent");
    notInside(UnzipOutcome::NestItself, "it holds itself: same size and CRC as an archive it lies in");
    notInside(UnzipOutcome::NestNameTaken, "its name followed by \"!\" is taken by another entry");
    notInside(UnzipOutcome::NestUnreadable, "its bytes could not be held");
    // Each inner archive with a loss by name, up to a bound: a bomb of
    // thousands would otherwise bury everything else.
    int named = 0, unnamed = 0;
    // With 25 children that have losses, the first 20 are spelled out and the other five become "5
    // more archives within archives left something out". Children without losses are skipped and
    // do not use up the bound.
    for (const QString &chain : m_innerOrder) {
        const QStringList innerLines = m_inner.at(chain)->lossLines();
        if (innerLines.isEmpty())
            continue;
        if (named++ >= kInnerArchivesNamed) {
            ++unnamed;
            continue;
        }
        for (const QString &line : innerLines)
            lines << chain + QStringLiteral(": ") + line;
    }
    if (unnamed)
        lines << entries(unnamed, "more archive within an archive", "more archives within archives")
                     + QStringLiteral(" left something out");
    if (m_stopped)
        lines << QStringLiteral("stopped after ") + entries(m_files, "file", "files");
    return lines;
}

QStringList ArchiveAccount::noteLines() const
{
    QStringList lines;
    if (!m_firstVolume.isEmpty())
        lines << QStringLiteral("part of %1, listed with it").arg(m_firstVolume);
    if (m_noChecksum)
        lines << QStringLiteral("no checksum in this format: entries read whole, contents not verified");
    if (m_endDamaged)
        lines << QStringLiteral("end record damaged, read anyway");
    if (m_multiDisk)
        lines << QStringLiteral("claims to be part of a multi-part archive, read anyway");
    if (m_prepended)
        lines << QStringLiteral("extra bytes before the archive, read anyway");
    // A surplus over the end record's count, such as claims 5 and found 6, is only noted, since
    // every entry found was listed.
    if (m_claimed >= 0 && m_found > m_claimed)
        lines << QStringLiteral("the end record counts %1, %2 found, all listed")
                     .arg(entries(m_claimed, "entry", "entries")).arg(m_found);
    if (!m_namesEncoding.isEmpty()) {
        // The reason code from the NamesEncoding outcome picks the suffix; any code other than the
        // two named ones reads as "as chosen".
        const char *how = m_namesHow == UnzipOutcome::NamesDetected   ? ", detected"
                          : m_namesHow == UnzipOutcome::NamesLanguage ? ", from your language"
                                                                      : ", as chosen";
        lines << QStringLiteral("names read as ") + m_namesEncoding + QLatin1String(how);
    }
    if (m_tildeFiles)
        lines << entries(m_tildeFiles, "file", "files") + QStringLiteral(" whose names begin with \"~\" not listed");
    if (m_innerListed)
        lines << entries(m_innerListed, "archive within an archive", "archives within archives")
                     + QStringLiteral(" listed inside");
    // NestDepth is kept out of lossLines and reported here, as a limit the run was asked to keep.
    if (const int deeper = m_notInside.value(UnzipOutcome::NestDepth))
        lines << entries(deeper, "archive within an archive", "archives within archives")
                     + QStringLiteral(" below the depth asked not listed inside, the first ")
                     + m_firstNotInside.value(UnzipOutcome::NestDepth);
    // Unlike lossLines, the notes of every child are listed, with no bound.
    for (const QString &chain : m_innerOrder) {
        for (const QString &line : m_inner.at(chain)->noteLines())
            lines << chain + QStringLiteral(": ") + line;
    }
    // This line is shown only after setRecalled with a valid time; toBytes does not write it.
    if (m_recalledFrom.isValid())
        lines << QStringLiteral("as listed on %1 (unchanged since)")
                     .arg(m_recalledFrom.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return lines;
}

QString ArchiveAccount::summary() const
{
    return (lossLines() + noteLines()).join(QLatin1String("; "));
}

QString ArchiveAccount::report() const
{
    // For example, "a.zip: 3 files listed; 1 entry failed its CRC or length check".
    QString text = m_archive + QStringLiteral(": ") + entries(m_files, "file", "files") + QStringLiteral(" listed");
    const QString said = summary();
    if (!said.isEmpty())
        text += QStringLiteral("; ") + said;
    return text;
}

void ArchiveAccount::setRecalled(const QDateTime &listedAt)
{
    m_recalledFrom = listedAt;
}

namespace {
// Bumped whenever a member is added to, or taken from, the account. An
// account with nothing of archives within archives is still written as
// version 1, so listings kept before them are given back as they were.
constexpr qint32 kAccountBytesVersion = 2;
constexpr qint32 kAccountBytesWithoutInner = 1;

template <typename K>
void writeCounts(QDataStream &out, const QMap<K, int> &counts)
{
    out << qint32(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out << qint32(it.key()) << qint32(it.value());
}

template <typename K>
void readCounts(QDataStream &in, QMap<K, int> &counts)
{
    qint32 n = 0;
    in >> n;
    // Stops at the first stream error, and a negative count runs no pass at all; the caller's
    // status check then refuses the record.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 key = 0, value = 0;
        in >> key >> value;
        counts[K(key)] = value;
    }
}
} // namespace

QByteArray ArchiveAccount::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream format is pinned to Qt 6.0 so the bytes read the same under later Qt releases;
    // fromBytes pins the same.
    out.setVersion(QDataStream::Qt_6_0);
    // Any trace of inner archives selects version 2, whose extra members follow the common part.
    // Otherwise the record ends after m_methods, exactly as version 1.
    const bool inner = m_innerListed > 0 || !m_notInside.isEmpty() || !m_innerOrder.isEmpty();
    // Field order here must match fromBytes member for member, and counts held as int go through
    // qint32.
    out << (inner ? kAccountBytesVersion : kAccountBytesWithoutInner) << m_archive << qint32(m_files) << qint32(m_result) << m_notZip
        << m_cannotOpen << m_unreadable << m_targetUnusable << m_notListed << m_stopped
        << qint32(m_tildeFiles) << m_endDamaged << m_prepended << m_multiDisk << m_recovered
        << m_directoryUnreadable << m_claimed << m_found << m_namesEncoding << qint32(m_namesHow)
        << m_format << m_noChecksum << m_namesEncrypted << m_missingVolumes << m_firstVolume;
    writeCounts(out, m_outcomes);
    writeCounts(out, m_losses);
    out << m_methods;
    if (!inner)
        return bytes;
    out << qint32(m_innerListed);
    writeCounts(out, m_notInside);
    out << m_firstNotInside << qint32(m_innerOrder.size());
    // Each child is written as its own toBytes record, with its own version, in m_innerOrder so
    // reading back restores the same order.
    for (const QString &chain : m_innerOrder)
        out << chain << m_inner.at(chain)->toBytes();
    return bytes;
}

bool ArchiveAccount::fromBytes(const QByteArray &bytes, ArchiveAccount &a)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    // Counted fields are read into qint32 locals and copied to the members only after every check
    // passes.
    qint32 version = 0, files = 0, result = 0, tilde = 0, namesHow = 0;
    in >> version;
    if (version != kAccountBytesVersion && version != kAccountBytesWithoutInner)
        return false;
    // Everything is read into a fresh account and assigned to a only at the end, so a failed read
    // leaves a untouched.
    ArchiveAccount r;
    in >> r.m_archive >> files >> result >> r.m_notZip >> r.m_cannotOpen >> r.m_unreadable
        >> r.m_targetUnusable >> r.m_notListed >> r.m_stopped >> tilde >> r.m_endDamaged
        >> r.m_prepended >> r.m_multiDisk >> r.m_recovered >> r.m_directoryUnreadable
        >> r.m_claimed >> r.m_found >> r.m_namesEncoding >> namesHow >> r.m_format >> r.m_noChecksum
        >> r.m_namesEncrypted >> r.m_missingVolumes >> r.m_firstVolume;
    readCounts(in, r.m_outcomes);
    readCounts(in, r.m_losses);
    in >> r.m_methods;
    qint32 innerListed = 0, innerCount = 0;
    // Version 1 records stop after the methods, leaving innerListed and innerCount at 0, so no
    // child loop runs.
    if (version == kAccountBytesVersion)
        in >> innerListed;
    if (version == kAccountBytesVersion) {
        readCounts(in, r.m_notInside);
        in >> r.m_firstNotInside >> innerCount;
    }
    for (qint32 i = 0; i < innerCount && in.status() == QDataStream::Ok; ++i) {
        QString chain;
        QByteArray innerBytes;
        in >> chain >> innerBytes;
        auto innerAccount = std::make_shared<ArchiveAccount>();
        // A child that fails to read fails the whole record.
        if (!fromBytes(innerBytes, *innerAccount))
            return false;
        r.m_innerOrder << chain;
        r.m_inner[chain] = innerAccount;
    }
    // Besides a stream error, trailing bytes also reject the record, so only a record read to its
    // exact end is accepted.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    r.m_innerListed = innerListed;
    r.m_files = files;
    r.m_result = result;
    r.m_tildeFiles = tilde;
    r.m_namesHow = namesHow;
    a = r;
    return true;
}
