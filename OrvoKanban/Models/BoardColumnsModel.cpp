/*
 * Holds the board's columns as list rows and turns a complete new column list into small row
 * changes. The owner hands setColumns() the wanted list; it is merged into m_columns by status
 * key, and changedRoles() names what views must read again. m_anyHasMore is a cached summary of
 * the merged rows, kept so that its signal fires only when the answer flips.
 */
#include "BoardColumnsModel.h"

#include "ColumnSelection.h"
#include "ColumnTicketsModel.h"

#include <algorithm>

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
        // A column without paging data yet reports 0, and HasMoreRole reports false in the same
        // case.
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
    const qsizetype before = m_columns.size();
    // The status key identifies a column, so a renamed or recoloured status is an update of its
    // row and not a new row.
    syncList(
        m_columns, columns, [](const Column &c) -> const QString & { return c.status.key; },
        [](Column &shown, const Column &wanted) {
            if (shown == wanted)
                return QList<int>();
            // Has to run before the assignment, while the shown row still holds the old values.
            QList<int> roles = changedRoles(shown, wanted);
            shown = wanted;
            return roles;
        });
    if (m_columns.size() != before)
        Q_EMIT countChanged();
    const bool anyHasMore = std::any_of(m_columns.cbegin(), m_columns.cend(),
        [](const Column &c) { return c.pagination && c.pagination->hasMore(); });
    if (anyHasMore != m_anyHasMore) {
        m_anyHasMore = anyHasMore;
        Q_EMIT anyHasMoreChanged();
    }
}

QList<int> BoardColumnsModel::changedRoles(const Column &from, const Column &to)
{
    // Total and further page are compared as data() reports them, not as raw paging data: going
    // from no pagination to one with a total of 0 does not touch TotalCountRole.
    const auto totalCount
        = [](const Column &c) { return c.pagination ? c.pagination->totalCount : qint64(0); };
    const auto hasMore = [](const Column &c) { return c.pagination && c.pagination->hasMore(); };
    QList<int> roles;
    if (from.status.name != to.status.name)
        roles << Qt::DisplayRole << NameRole;
    if (from.status.color != to.status.color)
        roles << ColorRole;
    if (totalCount(from) != totalCount(to))
        roles << TotalCountRole;
    if (from.loadedCount != to.loadedCount)
        roles << LoadedCountRole;
    if (hasMore(from) != hasMore(to))
        roles << HasMoreRole;
    if (from.loadingMore != to.loadingMore)
        roles << LoadingMoreRole;
    // Only the pointers are compared here; changes inside the tickets or the selection are not
    // this model's to announce.
    if (from.tickets != to.tickets)
        roles << TicketsRole;
    if (from.selection != to.selection)
        roles << SelectionRole;
    return roles;
}
