#pragma once
// The detail columns the results list can show beside "File(s)": the size
// and modification time the extraction left each file, and the archive it
// came from. All are off until the user turns them on; the choice is kept
// in the per-user settings for the next start.

#include <QList>
#include <QString>
#include <QtGlobal>

enum class ResultsDetail { Size, Modified, Archive };

// Every detail, in the order their columns stand after "File(s)".
QList<ResultsDetail> allResultsDetails();

// The column header: "Size", "Modified", "Archive".
QString detailHeader(ResultsDetail detail);

// `details` without repeats, in column order.
QList<ResultsDetail> inColumnOrder(const QList<ResultsDetail> &details);

// The details shown when the program last ran (none the first time, and
// none for anything in the setting this version does not know).
QList<ResultsDetail> loadShownDetails();
void saveShownDetails(const QList<ResultsDetail> &details);

// Cell texts. An unknown size (-1) gives an empty cell, so does the time of
// a file whose size is unknown: both come from the same look at the file.
QString sizeText(qint64 size);
// Local time, "yyyy-MM-dd HH:mm:ss": sorts as text and reads the same in
// every locale.
QString modifiedText(qint64 secondsSince1970);
