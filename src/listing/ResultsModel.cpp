#include "ResultsModel.h"

#include "ErrorReport.h"

ResultsModel::ResultsModel(const QString &header, bool checkable, QObject *parent)
    : QAbstractListModel(parent), m_header(header), m_checkable(checkable)
{
}

void ResultsModel::checkRow(int row) const
{
    if (row < 0 || row >= m_texts.size())
        throw RuntimeError(QStringLiteral("Index out of bounds"));
}

void ResultsModel::appendRow(const QString &text)
{
    const int row = int(m_texts.size());
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(text);
    m_ticked.append(false);
    endInsertRows();
}

void ResultsModel::removeRowAt(int row)
{
    checkRow(row);
    beginRemoveRows(QModelIndex(), row, row);
    m_texts.removeAt(row);
    m_ticked.removeAt(row);
    endRemoveRows();
}

void ResultsModel::clear()
{
    if (m_texts.isEmpty())
        return;
    beginResetModel();
    m_texts.clear();
    m_ticked.clear();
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

void ResultsModel::setCheckState(const QList<int> &rows, Qt::CheckState state)
{
    if (!m_checkable)
        return;
    const bool ticked = state != Qt::Unchecked;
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

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_texts.at(index.row());
    if (role == Qt::CheckStateRole && m_checkable)
        return m_ticked.at(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_texts.size() || role != Qt::CheckStateRole
        || !m_checkable)
        return false;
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
    if (m_checkable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return {};
}
