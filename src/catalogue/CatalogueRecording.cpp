/*
 * Connects the listing runs to the catalogue file. Each run may try to open it once, and each
 * failure is shown once per run; recall and remember reach the catalogue only once it is open.
 * runStarts() must be called at the start of every run to reset those once-per-run flags, and it
 * closes a catalogue left with a problem so that the next ready() reopens it. The reuse choice is
 * read from and written to the user's QSettings, and it is handed to the catalogue before each
 * recall.
 */
#include "CatalogueRecording.h"

#include "UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char kReuseKey[] = "Catalogue/ReuseUnchanged";

QSettings userSettings()
{
    return QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern"));
}
} // namespace

CatalogueRecording::CatalogueRecording(std::function<QString()> file, QWidget *dialogParent)
    : m_file(std::move(file)), m_dialogParent(dialogParent)
{
    // False when the user has never set it.
    m_reuse = userSettings().value(QLatin1String(kReuseKey), false).toBool();
}

void CatalogueRecording::setReuse(bool reuse)
{
    m_reuse = reuse;
    userSettings().setValue(QLatin1String(kReuseKey), reuse);
}

void CatalogueRecording::runStarts()
{
    m_triedThisRun = false;
    m_saidThisRun = false;
    // A recording that failed last run is tried again from a fresh start.
    if (m_catalogue.isOpen() && !m_catalogue.problem().isEmpty())
        m_catalogue.close();
}

void CatalogueRecording::say(const QString &problem)
{
    // Later problems in the same run are dropped, so a run over many archives shows at most one
    // box.
    if (m_saidThisRun)
        return;
    m_saidThisRun = true;
    ui().messageBox(m_dialogParent, problem, MsgStyle::OkOnly | MsgStyle::Exclamation, QString());
}

bool CatalogueRecording::ready()
{
    if (m_catalogue.isOpen())
        return true;
    // A failed open is not retried within a run; the remaining archives list without the
    // catalogue.
    if (m_triedThisRun)
        return false;
    m_triedThisRun = true;
    const QString file = m_file();
    // The user's data folder may not be there yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString problem;
    if (!m_catalogue.open(file, Catalogue::Mode::Record, problem)) {
        say(problem + QStringLiteral(".\r\rThe archives are listed without recording."));
        return false;
    }
    return true;
}

bool CatalogueRecording::recall(const QString &archive, const ListingSettings &settings,
                                const std::function<void(const FoundFile &file)> &appendFile,
                                ArchiveAccount &account)
{
    if (!ready())
        return false;
    // Passed on for every recall, so a change of the setting takes effect at the next archive.
    m_catalogue.setReuse(m_reuse);
    return m_catalogue.recall(archive, settings, appendFile, account);
}

void CatalogueRecording::remember(const QString &archive, const ListingSettings &settings,
                                  const QVector<FoundFile> &files, const ArchiveAccount &account)
{
    if (!ready())
        return;
    m_catalogue.remember(archive, settings, files, account);
    // After remember(), the catalogue's problem is shown; the text adds that listing goes on
    // unrecorded only when the catalogue is no longer usable.
    if (!m_catalogue.problem().isEmpty())
        say(m_catalogue.problem()
            + (m_catalogue.unusable() ? QStringLiteral(".\r\rThe archives are listed without recording.")
                                      : QStringLiteral(".")));
}

bool CatalogueRecording::forgetAll()
{
    // Opened for this alone when no run has opened it yet.
    if (!m_catalogue.isOpen()) {
        const QString file = m_file();
        // No file means nothing was ever kept, which counts as success.
        if (!QFileInfo::exists(file))
            return true;
        QString problem;
        if (!m_catalogue.open(file, Catalogue::Mode::Record, problem)) {
            ui().messageBox(m_dialogParent, problem + QLatin1Char('.'),
                            MsgStyle::OkOnly | MsgStyle::Exclamation, QString());
            return false;
        }
    }
    QString problem;
    if (!m_catalogue.forgetAll(problem)) {
        ui().messageBox(m_dialogParent, problem + QLatin1Char('.'), MsgStyle::OkOnly | MsgStyle::Exclamation,
                        QString());
        return false;
    }
    return true;
}
