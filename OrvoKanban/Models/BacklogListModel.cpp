/*
 * Presents the directory's backlogs that match the query as list rows, a summary paired with a
 * bookmark flag. A change of items, bookmarks or query leads to sync(), which computes the wanted
 * rows afresh and merges them into m_rows by backlog id; a new directory resets the whole model
 * instead. rowCount() and data() read m_rows alone, so it may change only inside a reset or
 * through syncList().
 */
#include "BacklogListModel.h"

#include <QSet>

namespace {

// An empty optional becomes an invalid QVariant, so a missing ticket count stays distinct from a
// count of 0.
template<typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

BacklogListModel::BacklogListModel(QObject *parent) : RowSyncListModel(parent) { }

int BacklogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BacklogListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid, foreign or out-of-range index, which keeps the at() below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.backlog.id;
    case Qt::DisplayRole:
    case NameRole:
        return row.backlog.name;
    case DescriptionRole:
        return optionalValue(row.backlog.description);
    case ProjectNameRole:
        return optionalValue(row.backlog.projectName);
    case TicketCountRole:
        return optionalValue(row.backlog.ticketCount);
    case BookmarkedRole:
        return row.bookmarked;
    default:
        return {};
    }
}

QHash<int, QByteArray> BacklogListModel::roleNames() const
{
    // "id" would clash with the QML id attribute in a delegate.
    return { { Qt::DisplayRole, "display" }, { IdRole, "backlogID" }, { NameRole, "name" },
        { DescriptionRole, "description" }, { ProjectNameRole, "projectName" },
        { TicketCountRole, "ticketCount" }, { BookmarkedRole, "bookmarked" } };
}

void BacklogListModel::setDirectory(BacklogDirectory *directory)
{
    if (m_directory == directory)
        return;
    const int before = count();
    beginResetModel();
    // Drops the old directory's connections to this model, the destroyed handler included;
    // otherwise it would go on changing rows that now belong to another directory.
    if (m_directory)
        m_directory->disconnect(this);
    m_directory = directory;
    if (m_directory) {
        connect(m_directory, &BacklogDirectory::itemsChanged, this, &BacklogListModel::sync);
        connect(m_directory, &BacklogDirectory::bookmarkedIDsChanged, this, &BacklogListModel::sync);
        // Its signals are gone by then; the rows must not outlive it.
        connect(m_directory, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows.clear();
            endResetModel();
            Q_EMIT countChanged();
            Q_EMIT directoryChanged();
        });
    }
    m_rows = wantedRows();
    endResetModel();
    Q_EMIT directoryChanged();
    if (count() != before)
        Q_EMIT countChanged();
}

void BacklogListModel::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    // The rows follow before queryChanged, so a handler of that signal already finds the rows of
    // the new query.
    sync();
    Q_EMIT queryChanged();
}

QList<BacklogListModel::Row> BacklogListModel::wantedRows() const
{
    QList<Row> rows;
    if (!m_directory)
        return rows;
    const QList<qint64> bookmarkedIDs = m_directory->bookmarkedIDs();
    // A set keeps the lookup per backlog cheap however many bookmarks there are.
    const QSet<qint64> bookmarked(bookmarkedIDs.cbegin(), bookmarkedIDs.cend());
    for (BacklogSummary &backlog : m_directory->filtered(m_query)) {
        // Must come before the summary is moved from.
        const bool isBookmarked = bookmarked.contains(backlog.id);
        rows.append({ std::move(backlog), isBookmarked });
    }
    return rows;
}

void BacklogListModel::sync()
{
    const int before = count();
    syncList(
        m_rows, wantedRows(), [](const Row &row) { return row.backlog.id; },
        [](Row &shown, const Row &wanted) {
            // The roles are worked out before the assignment, after which both rows would be
            // equal. A summary can also differ in a field that has no role; it is then stored all
            // the same, with an empty role list.
            QList<int> roles = changedRoles(shown, wanted);
            if (!roles.isEmpty() || shown.backlog != wanted.backlog)
                shown = wanted;
            return roles;
        });
    if (count() != before)
        Q_EMIT countChanged();
}

QList<int> BacklogListModel::changedRoles(const Row &from, const Row &to)
{
    QList<int> roles;
    if (from.backlog.name != to.backlog.name)
        roles << Qt::DisplayRole << NameRole;
    if (from.backlog.description != to.backlog.description)
        roles << DescriptionRole;
    if (from.backlog.projectName != to.backlog.projectName)
        roles << ProjectNameRole;
    if (from.backlog.ticketCount != to.backlog.ticketCount)
        roles << TicketCountRole;
    if (from.bookmarked != to.bookmarked)
        roles << BookmarkedRole;
    return roles;
}
