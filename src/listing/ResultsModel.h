#pragma once
// The rows of a list with one header column and, optionally, a check box in
// front of every row: the results list ("File(s)", with check boxes) and the
// archive list ("Zip File(s)", without). Rows have text only, no key;
// equal texts may occur; new rows arrive unticked.
//
// A row added from a found file also keeps its size, time and archive; they
// show as further columns only while the user has turned them on, so with
// none on the list has its one column and reads exactly as before.

#include "BulkCheckable.h"
#include "ResultsColumns.h"
#include "TreeWalk.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVector>

class ResultsModel : public QAbstractListModel, public BulkCheckable {
    Q_OBJECT
public:
    // A row's names encoding (the archive list): "" for automatic, else the
    // iconv name its archive's names are read in.
    static constexpr int NamesEncodingRole = Qt::UserRole + 1;

    ResultsModel(const QString &header, bool checkable, QObject *parent = nullptr);

    void appendRow(const QString &text);
    // The file's row, with what the walk read of it.
    void appendFound(const FoundFile &file);
    // Out-of-range rows throw RuntimeError ("Index out of bounds").
    void removeRowAt(int row);
    void clear();
    QString rowText(int row) const;
    bool isTicked(int row) const;
    bool isCheckable() const { return m_checkable; }
    QStringList rowTexts() const { return m_texts; }
    int tickedCount() const;

    // The detail columns shown after column 0, in column order.
    void setDetailColumns(const QList<ResultsDetail> &details);
    QList<ResultsDetail> detailColumns() const { return m_columns; }
    // The detail of column `column` (1 and up); column 0 has none.
    ResultsDetail detailAt(int column) const { return m_columns.at(column - 1); }
    // The value a column sorts by: the size, the time, or -1 when unknown.
    qint64 detailValue(int row, ResultsDetail detail) const;
    QString cellText(int row, int column) const;
    // The path inside the archive of a row added from a found file; empty
    // for a row added as plain text.
    QString innerPath(int row) const;

    // BulkCheckable: one dataChanged for the whole span, not one per row.
    void setCheckState(const QList<int> &rows, Qt::CheckState state) override;
    void setAllCheckState(Qt::CheckState state) override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // One column, and one more for every detail shown.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // What a found file left; rows added as plain text know none of it.
    struct RowDetails {
        qint64 size = -1;     // -1: not read
        qint64 modified = 0;  // seconds since 1970; meaningful with a size
        int archiveLength = -1;  // the row's leading archive path; -1: unknown
    };

    void checkRow(int row) const;
    void append(const QString &text, const RowDetails &details);

    QString m_header;
    bool m_checkable;
    QStringList m_texts;
    QVector<bool> m_ticked;
    QVector<RowDetails> m_details;
    QList<ResultsDetail> m_columns;
    // By row, once one row has an encoding; the results list never has one.
    QVector<QString> m_namesEncodings;
};
