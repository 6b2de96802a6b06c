#pragma once
// The rows of a list with one header column and, optionally, a check box in
// front of every row: the results list ("File(s)", with check boxes) and the
// archive list ("Zip File(s)", without). Rows have text only, no key;
// equal texts may occur; new rows arrive unticked.

#include "BulkCheckable.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVector>

class ResultsModel : public QAbstractListModel, public BulkCheckable {
    Q_OBJECT
public:
    ResultsModel(const QString &header, bool checkable, QObject *parent = nullptr);

    void appendRow(const QString &text);
    // Out-of-range rows throw RuntimeError ("Index out of bounds").
    void removeRowAt(int row);
    void clear();
    QString rowText(int row) const;
    bool isTicked(int row) const;
    bool isCheckable() const { return m_checkable; }
    QStringList rowTexts() const { return m_texts; }

    // BulkCheckable: one dataChanged for the whole span, not one per row.
    void setCheckState(const QList<int> &rows, Qt::CheckState state) override;
    void setAllCheckState(Qt::CheckState state) override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void checkRow(int row) const;

    QString m_header;
    bool m_checkable;
    QStringList m_texts;
    QVector<bool> m_ticked;
};
