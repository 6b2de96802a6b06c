#pragma once
// The window's catalogue: every listing run records each archive into the
// catalogue file as soon as it is done, and, when the user asks for it,
// gives back an unchanged archive's last listing instead of extracting it
// again. A file that cannot be used is said once per run, in a box, and
// the run lists as usual without recording.

#include "Catalogue.h"
#include "ListingMemory.h"

#include <QString>
#include <functional>

class QWidget;

class CatalogueRecording : public ListingMemory {
public:
    // `file` names the catalogue, asked afresh whenever it is opened; boxes
    // go over `dialogParent`.
    CatalogueRecording(std::function<QString()> file, QWidget *dialogParent);

    // A run begins: the catalogue is opened at its first archive, and a
    // problem with it is said again (once).
    void runStarts();

    // "Reuse Listings of Unchanged Archives": off unless the user turned it
    // on; kept in the user's settings.
    bool reuse() const { return m_reuse; }
    void setReuse(bool reuse);

    // "Forget All Listings": the catalogue emptied. A failure is said in a
    // box; false then.
    bool forgetAll();

    bool recall(const QString &archive, const ListingSettings &settings,
                const std::function<void(const FoundFile &file)> &appendFile,
                ArchiveAccount &account) override;
    void remember(const QString &archive, const ListingSettings &settings,
                  const QVector<FoundFile> &files, const ArchiveAccount &account) override;

private:
    bool ready();
    void say(const QString &problem);

    std::function<QString()> m_file;
    QWidget *m_dialogParent;
    Catalogue m_catalogue;
    bool m_reuse = false;
    bool m_triedThisRun = false;
    bool m_saidThisRun = false;
};
