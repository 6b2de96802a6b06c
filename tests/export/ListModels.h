/*
 * Builds the small item models that the export tests hand to the results buttons. makeList turns
 * each TestRow into a row whose first cell carries a tick box, and exampleResults gives a fixed
 * three-row list with the first and third rows ticked and the longest path unticked.
 */
#pragma once
// Small checkable lists for the export tests.

#include <QStandardItemModel>
#include <QStringList>

struct TestRow {
    QStringList cells;
    bool ticked = false;
};

inline QStandardItemModel *makeList(const QStringList &headers, const QList<TestRow> &rows,
                                    QObject *parent = nullptr)
{
    // With a parent, the parent owns the model; without one, the caller must delete it, as the
    // tests do through QScopedPointer.
    auto *model = new QStandardItemModel(0, int(headers.size()), parent);
    model->setHorizontalHeaderLabels(headers);
    for (const TestRow &row : rows) {
        QList<QStandardItem *> items;
        for (const QString &cell : row.cells)
            items << new QStandardItem(cell);
        // Only the first cell of each row gets a tick box, set from ticked.
        items.first()->setCheckable(true);
        items.first()->setCheckState(row.ticked ? Qt::Checked : Qt::Unchecked);
        model->appendRow(items);
    }
    return model;
}

// The worked example of the results list.
inline QStandardItemModel *exampleResults(QObject *parent = nullptr)
{
    return makeList({QStringLiteral("File(s)")},
                    {{{QStringLiteral("C:\\z\\a.zip\\x.txt")}, true},
                     {{QStringLiteral("C:\\z\\a.zip\\docs\\longer.txt")}, false},
                     {{QStringLiteral("C:\\z\\b.zip\\y")}, true}},
                    parent);
}

inline QString spaces(int n) { return QString(n, QLatin1Char(' ')); }
