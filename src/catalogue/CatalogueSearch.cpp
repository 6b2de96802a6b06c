/*
 * Runs a find text against the catalogue and holds the results as a checkable table model. run()
 * resets the model and asks the catalogue for matches within a row cap and a read bound. It stores
 * each match with its listing-time text, then builds a status line, and the tick list gets one
 * entry per row. ready() opens the catalogue on first use, and a failed search closes it so that
 * the next search reopens it.
 */
#include "CatalogueSearch.h"

#include "FindText.h"
#include "ResultsColumns.h"

#include <QFileInfo>
#include <QSet>

CatalogueSearch::CatalogueSearch(std::function<QString()> file, QObject *parent)
    : QAbstractTableModel(parent), m_file(std::move(file))
{
}

bool CatalogueSearch::ready(QString &problem)
{
    if (m_catalogue.isOpen())
        return true;
    // The file name is asked again on each open.
    const QString file = m_file();
    if (!QFileInfo::exists(file)) {
        problem = QStringLiteral("No listings are kept yet.");
        return false;
    }
    if (!m_catalogue.open(file, Catalogue::Mode::Search, problem)) {
        problem += QLatin1Char('.');
        return false;
    }
    return true;
}

void CatalogueSearch::run(const QString &text, qint64 readAtMost)
{
    beginResetModel();
    m_text = text;
    m_readAtMost = readAtMost;
    m_rows.clear();
    m_ticked.clear();
    m_listedText.clear();
    m_status.clear();
    QString problem;
    Catalogue::Limits limits;
    // At most kShownAtMost rows are kept, and readAtMost (-1 from searchAll()) bounds the rows
    // examined.
    limits.rows = kShownAtMost;
    limits.examined = readAtMost;
    if (!text.isEmpty() && ready(problem)) {
        QDateTime lastListed;
        QString listed;
        const bool read = m_catalogue.find(
            FindText(text),
            [&](const Catalogue::Found &found) {
                // Consecutive matches with the same listing time share one formatted text.
                // listed.isNull() forces formatting for the first match, even when its time equals
                // the default lastListed.
                if (found.listedAt != lastListed || listed.isNull()) {
                    lastListed = found.listedAt;
                    listed = modifiedText(found.listedAt.toSecsSinceEpoch());
                }
                m_rows.append(found);
                m_listedText.append(listed);
            },
            problem, limits);
        if (!read) {
            problem += QLatin1Char('.');
            // Opened afresh next time: the file may have been put right.
            m_catalogue.close();
        }
    }
    // One unticked entry per row, also when no search ran.
    m_ticked.fill(false, m_rows.size());
    // A problem wins over the other messages, then a cut-short read, then a full row cap, then the
    // plain count; an empty text leaves the status empty.
    if (!problem.isEmpty())
        m_status = problem;
    else if (limits.cut)
        m_status = QStringLiteral("Only part of the listings was searched, %1 rows found: type more to narrow "
                                  "the search down, or press Enter to search them all.")
                       .arg(m_rows.size());
    else if (limits.moreRows)
        m_status = QStringLiteral("The first %1 rows found are shown: type more to narrow them down.")
                       .arg(kShownAtMost);
    else if (!text.isEmpty())
        m_status = m_rows.size() == 1 ? QStringLiteral("1 row found.")
                                      : QStringLiteral("%1 rows found.").arg(m_rows.size());
    endResetModel();
    emit ticksChanged();
}

QStringList CatalogueSearch::tickedArchives() const
{
    QStringList archives;
    QSet<QString> seen;
    for (int row = 0; row < m_rows.size(); ++row) {
        const QString &archive = m_rows.at(row).archive;
        // The first ticked row of an archive fixes its place, and later ticked rows of the same
        // archive are skipped.
        if (m_ticked.at(row) && !seen.contains(archive)) {
            seen.insert(archive);
            archives.append(archive);
        }
    }
    return archives;
}

int CatalogueSearch::tickedCount() const
{
    return int(std::count(m_ticked.begin(), m_ticked.end(), true));
}

void CatalogueSearch::setCheckState(const QList<int> &rows, Qt::CheckState state)
{
    if (rows.isEmpty())
        return;
    // Rows outside the table are ignored.
    for (int row : rows)
        if (row >= 0 && row < m_ticked.size())
            m_ticked[row] = state == Qt::Checked;
    // The change is announced from the first to the last row as they come in `rows`.
    emit dataChanged(index(rows.first(), 0), index(rows.last(), 0), {Qt::CheckStateRole});
    emit ticksChanged();
}

void CatalogueSearch::setAllCheckState(Qt::CheckState state)
{
    if (m_ticked.isEmpty())
        return;
    m_ticked.fill(state == Qt::Checked);
    emit dataChanged(index(0, 0), index(int(m_ticked.size()) - 1, 0), {Qt::CheckStateRole});
    emit ticksChanged();
}

int CatalogueSearch::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CatalogueSearch::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CatalogueSearch::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Catalogue::Found &f = m_rows.at(index.row());
    // Only the file column carries a check box, matching flags().
    if (role == Qt::CheckStateRole && index.column() == FileColumn)
        return m_ticked.at(index.row()) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case FileColumn: return f.row();
    case SizeColumn: return sizeText(f.size);
    // Rows with a negative size show no modified time.
    case ModifiedColumn: return f.size < 0 ? QString() : modifiedText(f.modified);
    case ListedColumn: return m_listedText.at(index.row());
    case StateColumn: return catalogueStateText(f.state);
    }
    return {};
}

bool CatalogueSearch::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != FileColumn || role != Qt::CheckStateRole)
        return false;
    // Goes through setCheckState(), so ticksChanged() is emitted just as for bulk changes.
    setCheckState({index.row()}, Qt::CheckState(value.toInt()));
    return true;
}

Qt::ItemFlags CatalogueSearch::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == FileColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant CatalogueSearch::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileColumn: return QStringLiteral("File(s)");
    case SizeColumn: return QStringLiteral("Size");
    case ModifiedColumn: return QStringLiteral("Modified");
    case ListedColumn: return QStringLiteral("Listed On");
    case StateColumn: return QStringLiteral("State");
    }
    return {};
}
