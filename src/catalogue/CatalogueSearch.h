#pragma once
// The rows of "Find in All Listings...": what a find text matches among
// every listing the catalogue keeps, with each row's size, time, when it
// was listed and how its archive is now. The rows can be ticked; the text
// forms read them as they read the results list.
//
// A search stops at kShownAtMost rows so that every keystroke is answered
// at once however many rows a short text matches; the status says so.

#include "BulkCheckable.h"
#include "Catalogue.h"

#include <QAbstractTableModel>
#include <QVector>
#include <functional>

class CatalogueSearch : public QAbstractTableModel, public BulkCheckable {
    Q_OBJECT
public:
    static constexpr int kShownAtMost = 2000;
    // Rows read for one keystroke at most; searchAll() reads every one.
    static constexpr qint64 kReadAsOneTypes = 100000;
    enum Column { FileColumn, SizeColumn, ModifiedColumn, ListedColumn, StateColumn, ColumnCount };

    // `file` names the catalogue, asked afresh whenever it is opened.
    explicit CatalogueSearch(std::function<QString()> file, QObject *parent = nullptr);

    // The rows `text` finds (the find bar's rules) among the first
    // kReadAsOneTypes rows that may hold it; none for an empty text.
    void search(const QString &text) { run(text, m_readAsOneTypes); }
    // The same among every row.
    void searchAll(const QString &text) { run(text, -1); }
    // Another bound than kReadAsOneTypes (for the tests).
    void setReadAsOneTypes(qint64 rows) { m_readAsOneTypes = rows; }
    // The same text again: the catalogue may have changed.
    void refresh() { run(m_text, m_readAtMost); }
    QString text() const { return m_text; }
    // How many rows were found, that only the first are shown, or why the
    // catalogue could not be searched.
    QString status() const { return m_status; }

    const Catalogue::Found &found(int row) const { return m_rows.at(row); }
    bool isTicked(int row) const { return m_ticked.at(row); }
    // The archives of the ticked rows, each once, in row order.
    QStringList tickedArchives() const;
    int tickedCount() const;

    void setCheckState(const QList<int> &rows, Qt::CheckState state) override;
    void setAllCheckState(Qt::CheckState state) override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void ticksChanged();

private:
    bool ready(QString &problem);
    void run(const QString &text, qint64 readAtMost);

    std::function<QString()> m_file;
    Catalogue m_catalogue;
    QString m_text;
    QString m_status;
    qint64 m_readAsOneTypes = kReadAsOneTypes;
    qint64 m_readAtMost = kReadAsOneTypes;
    QVector<Catalogue::Found> m_rows;
    QVector<bool> m_ticked;
    // "Listed on" texts, made once per listing time.
    QVector<QString> m_listedText;
};
