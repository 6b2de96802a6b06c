/*
 * Filters and sorts the results model's rows for a view. setFindText stores the text with its
 * parsed FindText and refilters, filterAcceptsRow then judges each source row, and lessThan orders
 * rows by the sorted column; findCounts and findCountsText report what the filter shows and which
 * ticked rows it hides.
 */
#include "ResultsFilter.h"

#include "ResultsModel.h"

QString findCountsText(const FindCounts &counts)
{
    QString text = QStringLiteral("%1 of %2 shown, %3 ticked")
                       .arg(counts.shown)
                       .arg(counts.total)
                       .arg(counts.ticked);
    if (counts.tickedHidden > 0)
        text += QStringLiteral(", %1 of them hidden").arg(counts.tickedHidden);
    return text;
}

ResultsFilter::ResultsFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Left dynamic, so rows a run adds while sorted take their place in the
    // order; the price is a look at each row whose tick changes.
    setDynamicSortFilter(true);
}

void ResultsFilter::setRows(ResultsModel *rows)
{
    m_rows = rows;
    setSourceModel(rows);
}

void ResultsFilter::setFindText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_find = FindText(text);
    invalidateRowsFilter();
}

FindCounts findCounts(const ResultsModel &rows, const ResultsFilter &shown)
{
    FindCounts counts;
    counts.total = rows.rowCount();
    counts.ticked = rows.tickedCount();
    // Rows are counted through the filter only when it sits over these rows and has a find text;
    // otherwise every row counts as shown.
    const bool filtered = shown.rows() == &rows && !shown.findText().isEmpty();
    counts.shown = filtered ? shown.rowCount() : counts.total;
    // With nothing ticked or nothing hidden, tickedHidden stays 0 and the walk over the shown rows
    // is skipped.
    if (counts.ticked == 0 || counts.shown == counts.total)
        return counts;
    int tickedShown = 0;
    for (int row = 0; row < counts.shown; ++row) {
        if (rows.isTicked(shown.mapToSource(shown.index(row, 0)).row()))
            ++tickedShown;
    }
    // For example, 5 ticked rows of which 3 are among the shown rows give 2 ticked rows hidden.
    counts.tickedHidden = counts.ticked - tickedShown;
    return counts;
}

bool ResultsFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // An empty text or no model accepts every row; a valid parent would be a child row, which this
    // flat list never has.
    if (m_text.isEmpty() || !m_rows || sourceParent.isValid())
        return true;
    // Without wildcards, a case-insensitive substring of the whole row decides; with them,
    // FindText also gets the row's inner path.
    if (!m_find.hasWildcards())
        return m_rows->rowText(sourceRow).contains(m_text, Qt::CaseInsensitive);
    return m_find.matches(m_rows->rowText(sourceRow), m_rows->innerPath(sourceRow));
}

bool ResultsFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int column = left.column();
    if (!m_rows)
        return false;
    if (column > 0 && m_rows->detailAt(column) != ResultsDetail::Archive) {
        // Numbers, not their texts; unknown values (-1) come first.
        const ResultsDetail detail = m_rows->detailAt(column);
        return m_rows->detailValue(left.row(), detail) < m_rows->detailValue(right.row(), detail);
    }
    // Texts regardless of case; texts that differ only in case, by case.
    const QString a = m_rows->cellText(left.row(), column);
    const QString b = m_rows->cellText(right.row(), column);
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}
