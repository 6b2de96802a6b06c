/*
 * Keeps a list's rows as parallel per-row vectors (text, tick, found-file details and, for the
 * archive list, names encodings), and every insert, removal and clear changes them together so one
 * row index means the same entry in each. Detail columns after column 0 come from m_columns, set
 * by setDetailColumns, and their cells are worked out from the row details on each read. Ticks
 * change only in a checkable model, through setData, setCheckState or setAllCheckState, each
 * emitting dataChanged for CheckStateRole only.
 */
#include "ResultsModel.h"

#include "ErrorReport.h"

#include <algorithm>

ResultsModel::ResultsModel(const QString &header, bool checkable, QObject *parent)
    : QAbstractListModel(parent), m_header(header), m_checkable(checkable)
{
}

// Shared range check for the public accessors: any row outside 0..size-1 throws instead of reading
// past the vectors.
void ResultsModel::checkRow(int row) const
{
    if (row < 0 || row >= m_texts.size())
        throw RuntimeError(QStringLiteral("Index out of bounds"));
}

void ResultsModel::appendRow(const QString &text) { append(text, RowDetails()); }

void ResultsModel::appendFound(const FoundFile &file)
{
    RowDetails details;
    details.size = file.size;
    details.modified = file.modified;
    // The row is the archive's path, one separator, then the inner path.
    if (!file.inner.isEmpty() && file.row.size() > file.inner.size())
        details.archiveLength = int(file.row.size() - file.inner.size() - 1);
    append(file.row, details);
}

QString ResultsModel::innerPath(int row) const
{
    const int archiveLength = m_details.at(row).archiveLength;
    // Skips the archive path and its separator: with the example in appendFound, mid(9) gives
    // "dir/x.txt".
    return archiveLength < 0 ? QString() : m_texts.at(row).mid(archiveLength + 1);
}

void ResultsModel::append(const QString &text, const RowDetails &details)
{
    const int row = int(m_texts.size());
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(text);
    m_ticked.append(false);
    m_details.append(details);
    // The encodings vector stays empty until setData first stores one; once it exists, each new
    // row gets a blank entry so it stays aligned with the rows.
    if (!m_namesEncodings.isEmpty())
        m_namesEncodings.append(QString());
    endInsertRows();
}

void ResultsModel::removeRowAt(int row)
{
    checkRow(row);
    beginRemoveRows(QModelIndex(), row, row);
    m_texts.removeAt(row);
    m_ticked.removeAt(row);
    m_details.removeAt(row);
    // The encodings vector may be empty, so an entry is removed only where one exists.
    if (row < m_namesEncodings.size())
        m_namesEncodings.removeAt(row);
    endRemoveRows();
}

void ResultsModel::clear()
{
    // An empty list returns at once, so views see no needless model reset.
    if (m_texts.isEmpty())
        return;
    beginResetModel();
    m_texts.clear();
    m_ticked.clear();
    m_details.clear();
    m_namesEncodings.clear();
    endResetModel();
}

QString ResultsModel::rowText(int row) const
{
    checkRow(row);
    return m_texts.at(row);
}

bool ResultsModel::isTicked(int row) const
{
    checkRow(row);
    return m_ticked.at(row);
}

int ResultsModel::tickedCount() const
{
    return int(std::count(m_ticked.cbegin(), m_ticked.cend(), true));
}

void ResultsModel::setDetailColumns(const QList<ResultsDetail> &details)
{
    // Compared after normalising, so the same details in another order or with repeats change
    // nothing.
    const QList<ResultsDetail> columns = inColumnOrder(details);
    if (columns == m_columns)
        return;
    // Out and in again rather than a reset: rows, ticks and the selection stay.
    if (!m_columns.isEmpty()) {
        beginRemoveColumns(QModelIndex(), 1, int(m_columns.size()));
        m_columns.clear();
        endRemoveColumns();
    }
    if (!columns.isEmpty()) {
        beginInsertColumns(QModelIndex(), 1, int(columns.size()));
        m_columns = columns;
        endInsertColumns();
    }
}

qint64 ResultsModel::detailValue(int row, ResultsDetail detail) const
{
    checkRow(row);
    const RowDetails &d = m_details.at(row);
    // An unknown size makes the time unknown as well, and -1 sorts such rows before every known
    // size or time.
    if (d.size < 0)
        return -1;
    return detail == ResultsDetail::Modified ? d.modified : d.size;
}

QString ResultsModel::cellText(int row, int column) const
{
    checkRow(row);
    if (column == 0)
        return m_texts.at(row);
    const RowDetails &d = m_details.at(row);
    switch (detailAt(column)) {
    case ResultsDetail::Size:
        return sizeText(d.size);
    case ResultsDetail::Modified:
        return d.size < 0 ? QString() : modifiedText(d.modified);
    case ResultsDetail::Archive:
        return d.archiveLength < 0 ? QString() : m_texts.at(row).left(d.archiveLength);
    }
    return QString();
}

void ResultsModel::setCheckState(const QList<int> &rows, Qt::CheckState state)
{
    if (!m_checkable)
        return;
    const bool ticked = state != Qt::Unchecked;
    // first and last span only the rows whose tick really changes; out-of-range rows and rows
    // already in the state are skipped, and if none changes nothing is emitted. For example, rows
    // {7, 2, 5} changing give one dataChanged over 2..7.
    int first = -1, last = -1;
    for (int row : rows) {
        if (row < 0 || row >= m_ticked.size() || m_ticked.at(row) == ticked)
            continue;
        m_ticked[row] = ticked;
        first = first < 0 ? row : qMin(first, row);
        last = qMax(last, row);
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last), {Qt::CheckStateRole});
}

void ResultsModel::setAllCheckState(Qt::CheckState state)
{
    if (!m_checkable || m_ticked.isEmpty())
        return;
    m_ticked.fill(state != Qt::Unchecked);
    emit dataChanged(index(0), index(int(m_ticked.size()) - 1), {Qt::CheckStateRole});
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_texts.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1 + int(m_columns.size());
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    if (index.column() > 0) {
        if (role == Qt::DisplayRole)
            return cellText(index.row(), index.column());
        // Only the Size column is right-aligned; detail cells answer no other role, so they carry
        // no check box or edit text.
        if (role == Qt::TextAlignmentRole && detailAt(index.column()) == ResultsDetail::Size)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_texts.at(index.row());
    if (role == Qt::CheckStateRole && m_checkable)
        return m_ticked.at(index.row()) ? Qt::Checked : Qt::Unchecked;
    if (role == NamesEncodingRole)
        return m_namesEncodings.value(index.row());
    return {};
}

bool ResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Stored even in a model without check boxes; the resize grows the vector to the row count,
    // creating it on the first call.
    if (role == NamesEncodingRole && index.isValid() && index.row() < m_texts.size() && index.column() == 0) {
        m_namesEncodings.resize(m_texts.size());
        m_namesEncodings[index.row()] = value.toString();
        emit dataChanged(index, index, {NamesEncodingRole});
        return true;
    }
    if (!index.isValid() || index.row() >= m_texts.size() || role != Qt::CheckStateRole
        || !m_checkable || index.column() != 0)
        return false;
    // Any state but Unchecked ticks the row; an unchanged tick still returns true but emits no
    // signal.
    const bool ticked = value.toInt() != Qt::Unchecked;
    if (m_ticked.at(index.row()) != ticked) {
        m_ticked[index.row()] = ticked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    return true;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_checkable && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return m_header;
    if (section > 0 && section <= m_columns.size())
        return detailHeader(detailAt(section));
    return {};
}
