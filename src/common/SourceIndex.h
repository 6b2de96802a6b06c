#pragma once
// A view may show its rows through proxies (filtering, sorting). Code that
// acts on "the selected row" or "these rows" means the rows of the model
// underneath, so it maps what the view gives through every proxy first.

#include <QAbstractProxyModel>
#include <QModelIndex>

// `index` mapped through every proxy down to the model at the bottom.
inline QModelIndex sourceIndex(QModelIndex index)
{
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
        index = proxy->mapToSource(index);
    return index;
}

// The model at the bottom of `model`'s proxies (`model` itself when it is none).
inline QAbstractItemModel *sourceModelOf(QAbstractItemModel *model)
{
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    return model;
}
