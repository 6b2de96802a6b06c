#pragma once
// The rows of the results list a find text matches, optionally sorted by a
// column, as a proxy between the results model and a view. The rows and
// their ticks stay in the model: the proxy only chooses and orders.
//
// A find text matches as FindText says.

#include "FindText.h"
#include <QRegularExpression>
#include <QSortFilterProxyModel>

class ResultsModel;

// What the find field reports.
struct FindCounts {
    int shown = 0;         // rows the find text matches
    int total = 0;         // rows of the list
    int ticked = 0;        // ticked rows, shown or not
    int tickedHidden = 0;  // ticked rows the find text hides
};

// "N of M shown, K ticked", and ", J of them hidden" when ticked rows are
// hidden.
QString findCountsText(const FindCounts &counts);

class ResultsFilter;
// The counts of `rows` as `shown` shows them; a filter not over `rows`
// (taken off while there is nothing to filter) shows every row.
FindCounts findCounts(const ResultsModel &rows, const ResultsFilter &shown);

class ResultsFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ResultsFilter(QObject *parent = nullptr);

    // The rows come from `rows` (or from nothing).
    void setRows(ResultsModel *rows);
    ResultsModel *rows() const { return m_rows; }

    void setFindText(const QString &text);
    QString findText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    ResultsModel *m_rows = nullptr;
    QString m_text;
    FindText m_find;
};
