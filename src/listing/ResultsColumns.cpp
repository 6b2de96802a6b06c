/*
 * Turns the choice of detail columns into header texts and back for the per-user settings, and
 * formats the size and time cells. allResultsDetails fixes the one column order that
 * inColumnOrder, loading and saving all follow.
 */
#include "ResultsColumns.h"

#include <QDateTime>
#include <QSettings>
#include <QStringList>

namespace {
const char kColumnsKey[] = "ResultsColumns";

QSettings userSettings()
{
    return QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern"));
}
} // namespace

QList<ResultsDetail> allResultsDetails()
{
    return {ResultsDetail::Size, ResultsDetail::Modified, ResultsDetail::Archive};
}

QString detailHeader(ResultsDetail detail)
{
    switch (detail) {
    case ResultsDetail::Size:
        return QStringLiteral("Size");
    case ResultsDetail::Modified:
        return QStringLiteral("Modified");
    case ResultsDetail::Archive:
        return QStringLiteral("Archive");
    }
    return QString();
}

// Walks the fixed order and keeps each detail found in `details`, so repeats collapse and order is
// normalised: {Archive, Size, Archive} gives {Size, Archive}.
QList<ResultsDetail> inColumnOrder(const QList<ResultsDetail> &details)
{
    QList<ResultsDetail> ordered;
    for (ResultsDetail detail : allResultsDetails()) {
        if (details.contains(detail))
            ordered << detail;
    }
    return ordered;
}

QList<ResultsDetail> loadShownDetails()
{
    // Kept by header text, so the setting reads plainly and survives a
    // change in the order of the columns.
    const QStringList names = userSettings().value(QLatin1String(kColumnsKey)).toStringList();
    QList<ResultsDetail> shown;
    // A header text in the setting that matches no detail is dropped; an absent setting gives an
    // empty list, so no detail column shows.
    for (ResultsDetail detail : allResultsDetails()) {
        if (names.contains(detailHeader(detail)))
            shown << detail;
    }
    return shown;
}

void saveShownDetails(const QList<ResultsDetail> &details)
{
    QStringList names;
    for (ResultsDetail detail : inColumnOrder(details))
        names << detailHeader(detail);
    QSettings settings = userSettings();
    settings.setValue(QLatin1String(kColumnsKey), names);
}

QString sizeText(qint64 size)
{
    // A negative size means the file was not read and gives an empty cell; a size of zero prints
    // "0".
    return size < 0 ? QString() : QString::number(size);
}

QString modifiedText(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
