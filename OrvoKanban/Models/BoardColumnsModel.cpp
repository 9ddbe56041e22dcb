#include "BoardColumnsModel.h"

#include "ColumnSelection.h"
#include "ColumnTicketsModel.h"

int BoardColumnsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BoardColumnsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Column &c = m_columns[index.row()];
    switch (role) {
    case KeyRole:
        return c.status.key;
    case Qt::DisplayRole:
    case NameRole:
        return c.status.name;
    case ColorRole:
        return c.status.color;
    case TotalCountRole:
        return c.pagination ? c.pagination->totalCount : qint64(0);
    case LoadedCountRole:
        return c.loadedCount;
    case HasMoreRole:
        return c.pagination && c.pagination->hasMore();
    case LoadingMoreRole:
        return c.loadingMore;
    case TicketsRole:
        return QVariant::fromValue(c.tickets);
    case SelectionRole:
        return QVariant::fromValue(c.selection);
    }
    return {};
}

QHash<int, QByteArray> BoardColumnsModel::roleNames() const
{
    return {
        { KeyRole, "key" },
        { NameRole, "name" },
        { ColorRole, "color" },
        { TotalCountRole, "totalCount" },
        { LoadedCountRole, "loadedCount" },
        { HasMoreRole, "hasMore" },
        { LoadingMoreRole, "loadingMore" },
        { TicketsRole, "tickets" },
        { SelectionRole, "selection" },
    };
}

void BoardColumnsModel::setColumns(const QList<Column> &columns)
{
    const auto key = [](const Column &c) { return c.status.key; };
    const qsizetype before = m_columns.size();

    // Columns that went away (the done column when it is hidden, another backlog).
    for (qsizetype row = m_columns.size() - 1; row >= 0; --row) {
        const bool kept = std::any_of(
            columns.cbegin(), columns.cend(), [&](const Column &c) { return key(c) == key(m_columns[row]); });
        if (!kept) {
            beginRemoveRows({}, int(row), int(row));
            m_columns.remove(row);
            endRemoveRows();
        }
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
        qsizetype at = -1;
        for (qsizetype j = i; j < m_columns.size(); ++j) {
            if (key(m_columns[j]) == key(columns[i])) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, int(i), int(i));
            m_columns.insert(i, columns[i]);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, int(at), int(at), {}, int(i));
            m_columns.move(at, i);
            endMoveRows();
        }
        if (!(m_columns[i] == columns[i])) {
            m_columns[i] = columns[i];
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (m_columns.size() != before)
        Q_EMIT countChanged();
    const bool anyHasMore = std::any_of(m_columns.cbegin(), m_columns.cend(),
        [](const Column &c) { return c.pagination && c.pagination->hasMore(); });
    if (anyHasMore != m_anyHasMore) {
        m_anyHasMore = anyHasMore;
        Q_EMIT anyHasMoreChanged();
    }
}
