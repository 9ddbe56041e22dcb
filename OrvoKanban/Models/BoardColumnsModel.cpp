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
    const qsizetype before = m_columns.size();
    if (!syncInOrder(columns)) {
        if (std::max(before, columns.size()) <= smallSync) {
            syncByMoves(columns);
        } else {
            // Reordered or reshuffled beyond a few runs: rows one by one would
            // cost the square of a large status list.
            beginResetModel();
            m_columns = columns;
            endResetModel();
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

bool BoardColumnsModel::syncInOrder(const QList<Column> &columns)
{
    // How many columns of each key the new list has: any old row beyond that goes.
    QHash<QString, qsizetype> wanted;
    wanted.reserve(columns.size());
    for (const Column &c : columns)
        ++wanted[c.status.key];
    QList<bool> kept(m_columns.size(), false);
    qsizetype runs = 0;
    for (qsizetype row = 0; row < m_columns.size(); ++row) {
        const auto it = wanted.find(m_columns.at(row).status.key);
        kept[row] = it != wanted.end() && *it > 0;
        if (kept[row])
            --*it;
        else if (row == 0 || kept[row - 1])
            ++runs;
    }
    // The kept rows must stand in the new list's order; what lies between them is new.
    qsizetype next = 0;
    const auto nextKept = [&](qsizetype from) {
        while (from < kept.size() && !kept[from])
            ++from;
        return from;
    };
    next = nextKept(0);
    bool inserting = false;
    for (const Column &c : columns) {
        if (next < m_columns.size() && m_columns.at(next).status.key == c.status.key) {
            next = nextKept(next + 1);
            inserting = false;
        } else if (!inserting) {
            inserting = true;
            ++runs;
        }
    }
    if (next < m_columns.size() || runs > maxRuns)
        return false;

    for (qsizetype last = m_columns.size() - 1; last >= 0; --last) {
        if (kept[last])
            continue;
        qsizetype first = last;
        while (first > 0 && !kept[first - 1])
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_columns.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    qsizetype changedFrom = -1;
    const auto flushChanged = [&](qsizetype end) {
        if (changedFrom >= 0)
            Q_EMIT dataChanged(index(int(changedFrom)), index(int(end - 1)));
        changedFrom = -1;
    };
    for (qsizetype i = 0; i < columns.size();) {
        if (i < m_columns.size() && m_columns.at(i).status.key == columns.at(i).status.key) {
            if (m_columns.at(i) == columns.at(i)) {
                flushChanged(i);
            } else {
                m_columns[i] = columns.at(i);
                if (changedFrom < 0)
                    changedFrom = i;
            }
            ++i;
            continue;
        }
        flushChanged(i);
        // A run of new columns up to the next kept row (or the end).
        qsizetype end = i + 1;
        const QString *stop = i < m_columns.size() ? &m_columns.at(i).status.key : nullptr;
        while (end < columns.size() && !(stop && columns.at(end).status.key == *stop))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        m_columns.insert(i, end - i, Column {});
        std::copy(columns.cbegin() + i, columns.cbegin() + end, m_columns.begin() + i);
        endInsertRows();
        i = end;
    }
    flushChanged(columns.size());
    return true;
}

void BoardColumnsModel::syncByMoves(const QList<Column> &columns)
{
    const auto key = [](const Column &c) { return c.status.key; };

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
    // Rows of a key the new list holds fewer times than before.
    if (m_columns.size() > columns.size()) {
        beginRemoveRows({}, int(columns.size()), int(m_columns.size() - 1));
        m_columns.resize(columns.size());
        endRemoveRows();
    }
}
