/*
 * Turns the board's columns into list rows through one table of fields, in which a field's place
 * decides its role number. data(), roleNames() and changedRoles() read that table, so a new field
 * needs only a new entry there. Columns arrive as a whole list in setColumns(), which merges them
 * into the held rows by status key, and then announces a changed row count or a changed answer to
 * whether some column has more to load.
 */
#include "BoardColumnsModel.h"

#include "ColumnSelection.h"
#include "ColumnTicketsModel.h"

#include <algorithm>
#include <iterator>

namespace {

using Column = BoardColumnsModel::Column;

// One row per role: its name as QML reads it, and its value for a column.
struct ColumnField {
    QByteArray name;
    QVariant (*value)(const Column &);
    bool display = false; // also answers Qt::DisplayRole
};

// The order fixes the role numbers: "totalCount" stands at index 3 and so has the role
// Qt::UserRole + 1 + 3. An entry put in the middle shifts the roles after it, so look roles up
// with role() rather than keep their numbers.
const ColumnField fields[] = {
    { "key", [](const Column &c) { return QVariant(c.status.key); } },
    { "name", [](const Column &c) { return QVariant(c.status.name); }, true },
    // As the service sent it.
    { "color", [](const Column &c) { return QVariant(c.status.color); } },
    // On the service; 0 before the column's first page.
    { "totalCount",
        [](const Column &c) { return QVariant(c.pagination ? c.pagination->totalCount : qint64(0)); } },
    { "loadedCount", [](const Column &c) { return QVariant(c.loadedCount); } },
    { "hasMore", [](const Column &c) { return QVariant(c.pagination && c.pagination->hasMore()); } },
    // "Load more" runs for the column.
    { "loadingMore", [](const Column &c) { return QVariant(c.loadingMore); } },
    { "tickets", [](const Column &c) { return QVariant::fromValue(c.tickets); } },
    { "selection", [](const Column &c) { return QVariant::fromValue(c.selection); } },
};

constexpr int firstRole = Qt::UserRole + 1;
constexpr int fieldCount = int(std::size(fields));

const ColumnField *fieldOf(int role)
{
    if (role >= firstRole && role < firstRole + fieldCount)
        return &fields[role - firstRole];
    // Qt::DisplayRole lies below firstRole, so the range check above cannot match it.
    if (role == Qt::DisplayRole) {
        for (const ColumnField &field : fields) {
            if (field.display)
                return &field;
        }
    }
    return nullptr;
}

} // namespace

int BoardColumnsModel::role(QByteArrayView name)
{
    for (int row = 0; row < fieldCount; ++row) {
        if (fields[row].name == name)
            return firstRole + row;
    }
    return -1;
}

int BoardColumnsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BoardColumnsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ColumnField *field = fieldOf(role);
    return field ? field->value(m_columns[index.row()]) : QVariant();
}

QHash<int, QByteArray> BoardColumnsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int row = 0; row < fieldCount; ++row)
        names.insert(firstRole + row, fields[row].name);
    return names;
}

void BoardColumnsModel::setColumns(const QList<Column> &columns)
{
    const qsizetype before = m_columns.size();
    syncList(
        m_columns, columns, [](const Column &c) -> const QString & { return c.status.key; },
        [](Column &shown, const Column &wanted) {
            if (shown == wanted)
                return QList<int>();
            // The roles are worked out before the assignment, which would leave nothing to
            // compare. The new value is stored even when the list comes out empty, as a column can
            // differ in something that no role shows.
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
    QList<int> roles;
    for (int row = 0; row < fieldCount; ++row) {
        const ColumnField &field = fields[row];
        // Cards and highlight are compared as pointers, so a change inside those objects does not
        // count as a change of the column.
        if (field.value(from) == field.value(to))
            continue;
        if (field.display)
            roles << Qt::DisplayRole;
        roles << firstRole + row;
    }
    return roles;
}
