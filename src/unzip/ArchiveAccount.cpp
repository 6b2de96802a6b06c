#include "ArchiveAccount.h"

#include "unzip32.h"

#include <QRegularExpression>

namespace {

// The library's messages begin with fixed words; the rest names the entry.
bool has(const QString &text, const char *words)
{
    return text.contains(QLatin1String(words));
}

QString entries(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// "  inflating: name" and its kin: optional leading spaces, a verb, ": ".
bool isDoneLine(const QString &m)
{
    qsizetype i = 0;
    while (i < m.size() && m.at(i) == QLatin1Char(' '))
        ++i;
    const QStringView rest = QStringView(m).mid(i);
    for (const char *verb : {"inflating: ", "extracting: ", "creating: ", "linking: ", "testing: "})
        if (rest.startsWith(QLatin1String(verb)))
            return true;
    return false;
}

} // namespace

ArchiveAccount::ArchiveAccount(const QString &archive) : m_archive(archive) {}

void ArchiveAccount::addMessage(const QString &sMsg)
{
    const QString &m = sMsg;
    // Lines about entries that went well name the entry, whose name may say
    // anything: they are never counted. One comes for every entry, so they
    // are told apart without a regular expression.
    if (isDoneLine(m))
        return;
    if (has(m, "entries recovered from their local headers")) {
        static const QRegularExpression count(QStringLiteral("(\\d+) entries recovered"));
        m_recovered = count.match(m).captured(1).toLongLong();
        m_directoryUnreadable = !has(m, "no end record");
    } else if (has(m, "cannot find or open zipfile") || has(m, "not a zip archive")) {
        m_notZip = true;
    } else if (has(m, "damaged zipfile")) {
        m_unreadable = m.section(QLatin1String(": "), -1);
    } else if (has(m, "stopped by the caller")) {
        m_stopped = true;
    } else if (has(m, "unable to get password")) {
        m_losses[Loss::Encrypted] += 1;
    } else if (has(m, "unsupported compression method") || has(m, "unsupported encryption method")
               || has(m, "encrypted entries of this method are not supported")) {
        static const QRegularExpression method(QStringLiteral("method (\\S+)$"));
        const auto match = method.match(m);
        countMethod(match.hasMatch() && has(m, "compression") ? match.captured(1)
                    : has(m, "compression")                   ? QStringLiteral("unknown")
                                                              : QStringLiteral("encryption"));
    } else if (has(m, "shares its data with another entry") || has(m, "overlapped components")) {
        m_losses[Loss::Overlap] += 1;
    } else if (has(m, "free-space reserve")) {
        m_losses[Loss::DiskFull] += 1;
    } else if (has(m, "not in this file")) {
        m_losses[Loss::Missing] += 1;
    } else if (has(m, "skipped \"../\"") || has(m, "no usable name left")) {
        m_losses[Loss::Unsafe] += 1;
    } else if (has(m, "file not kept") || has(m, "cannot be read") || has(m, "cannot read directory entry")) {
        m_losses[Loss::BadData] += 1;
    } else if (has(m, "error:  ") || has(m, "error: cannot create") || has(m, "error: cannot replace")) {
        m_losses[Loss::NotWritten] += 1;
    } else if (has(m, "comment truncated") || has(m, "end record damaged")) {
        m_endDamaged = true;
    } else if (has(m, "extra bytes at beginning")) {
        m_prepended = true;
    } else if (has(m, "multi-part archive")) {
        m_multiDisk = true;
    } else if (has(m, "end record claims")) {
        static const QRegularExpression counts(QStringLiteral("claims (\\d+) entries, (\\d+) found"));
        const auto match = counts.match(m);
        m_claimed = match.captured(1).toLongLong();
        m_found = match.captured(2).toLongLong();
    }
}

void ArchiveAccount::countMethod(const QString &name)
{
    m_losses[Loss::Method] += 1;
    m_methods[name] += 1;
}

void ArchiveAccount::setResult(int32_t code)
{
    m_result = code;
    if (code == UZ_NOZIP)
        m_notZip = true;
    else if (code == UZ_CTRLC)
        m_stopped = true;
    else if (code == -1 && m_unreadable.isEmpty())
        m_unreadable = QStringLiteral("the unzip32 library could not be loaded");
}

bool ArchiveAccount::complete() const
{
    return lossLines().isEmpty();
}

QStringList ArchiveAccount::lossLines() const
{
    QStringList lines;
    if (!m_notListed.isEmpty())
        lines << QStringLiteral("not listed: ") + m_notListed;
    if (m_notZip)
        lines << QStringLiteral("not a zip archive");
    if (!m_unreadable.isEmpty())
        lines << QStringLiteral("could not be read: ") + m_unreadable;
    if (m_recovered >= 0)
        lines << (m_directoryUnreadable ? QStringLiteral("central directory unreadable, ")
                                        : QStringLiteral("truncated, "))
                     + entries(int(m_recovered), "entry", "entries") + QStringLiteral(" recovered");
    if (m_claimed >= 0 && m_found < m_claimed)
        lines << QStringLiteral("the end record claims %1, only %2 found")
                     .arg(entries(int(m_claimed), "entry", "entries")).arg(m_found);
    const auto n = [&](Loss kind) { return m_losses.value(kind); };
    if (n(Loss::Encrypted))
        lines << entries(n(Loss::Encrypted), "encrypted entry", "encrypted entries")
                     + QStringLiteral(" skipped (no password is asked)");
    for (auto it = m_methods.cbegin(); it != m_methods.cend(); ++it) {
        lines << (it.key() == QLatin1String("encryption")
                      ? entries(it.value(), "entry", "entries")
                            + QStringLiteral(" in an encryption method we cannot decode")
                      : entries(it.value(), "entry", "entries")
                            + QStringLiteral(" in a method we cannot decode (%1)").arg(it.key()));
    }
    if (n(Loss::BadData))
        lines << entries(n(Loss::BadData), "entry", "entries")
                     + QStringLiteral(" failed their CRC or length check");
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
    if (m_stopped)
        lines << QStringLiteral("stopped after ") + entries(m_files, "file", "files");
    return lines;
}

QStringList ArchiveAccount::noteLines() const
{
    QStringList lines;
    if (m_endDamaged)
        lines << QStringLiteral("end record damaged, read anyway");
    if (m_multiDisk)
        lines << QStringLiteral("claims to be part of a multi-part archive, read anyway");
    if (m_prepended)
        lines << QStringLiteral("extra bytes before the archive, read anyway");
    if (m_tildeFiles)
        lines << entries(m_tildeFiles, "file", "files") + QStringLiteral(" whose names begin with \"~\" not listed");
    return lines;
}

QString ArchiveAccount::summary() const
{
    return (lossLines() + noteLines()).join(QLatin1String("; "));
}

QString ArchiveAccount::report() const
{
    QString text = m_archive + QStringLiteral(": ") + entries(m_files, "file", "files") + QStringLiteral(" listed");
    const QString said = summary();
    if (!said.isEmpty())
        text += QStringLiteral("; ") + said;
    return text;
}
