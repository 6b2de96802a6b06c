#pragma once
// An optional interface for list models that can tick or untick many rows
// at once, with one change notification instead of one per row. The tick
// shortcuts of the results list use it when the model offers it and fall
// back to setData() per row otherwise.

#include <QList>
#include <Qt>

class BulkCheckable {
public:
    virtual ~BulkCheckable() = default;

    // Sets the check state of the given top-level rows (ascending, unique).
    virtual void setCheckState(const QList<int> &rows, Qt::CheckState state) = 0;
    // Sets the check state of every row.
    virtual void setAllCheckState(Qt::CheckState state) = 0;
};
