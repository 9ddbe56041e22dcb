#include "BacklogListModel.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// The values of the longest strictly increasing subsequence of `values`.
QSet<int> longestIncreasingRun(const QList<int> &values)
{
    QList<int> tails; // for each run length, the index of the smallest value ending such a run
    QList<int> before(values.size(), -1);
    for (int i = 0; i < values.size(); ++i) {
        const auto place = std::lower_bound(tails.cbegin(), tails.cend(), values.at(i),
            [&values](int index, int value) { return values.at(index) < value; });
        const qsizetype length = place - tails.cbegin();
        if (length > 0)
            before[i] = tails.at(length - 1);
        if (length == tails.size())
            tails.append(i);
        else
            tails[length] = i;
    }
    QSet<int> run;
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before.at(i))
        run.insert(values.at(i));
    return run;
}

template<typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

BacklogListModel::BacklogListModel(QObject *parent) : QAbstractListModel(parent) { }

int BacklogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BacklogListModel::data(const QModelIndex &index, int role) const
{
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
    sync();
    Q_EMIT queryChanged();
}

QList<BacklogListModel::Row> BacklogListModel::wantedRows() const
{
    QList<Row> rows;
    if (!m_directory)
        return rows;
    const QList<qint64> bookmarkedIDs = m_directory->bookmarkedIDs();
    const QSet<qint64> bookmarked(bookmarkedIDs.cbegin(), bookmarkedIDs.cend());
    for (BacklogSummary &backlog : m_directory->filtered(m_query)) {
        const bool isBookmarked = bookmarked.contains(backlog.id);
        rows.append({ std::move(backlog), isBookmarked });
    }
    return rows;
}

void BacklogListModel::sync()
{
    const QList<Row> wanted = wantedRows();
    const int before = count();

    if (m_rows.isEmpty() && !wanted.isEmpty()) {
        beginInsertRows({}, 0, int(wanted.size()) - 1);
        m_rows = wanted;
        endInsertRows();
        Q_EMIT countChanged();
        return;
    }

    // Rows that left, removed in runs from the bottom up.
    QSet<qint64> wantedIDs;
    for (const Row &row : wanted)
        wantedIDs.insert(row.backlog.id);
    for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
        if (wantedIDs.contains(m_rows.at(last).backlog.id))
            continue;
        int first = last;
        while (first > 0 && !wantedIDs.contains(m_rows.at(first - 1).backlog.id))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }

    // Every remaining row is wanted. The longest run already in the wanted order
    // stays put and the others move, so a toggled bookmark moves one row only.
    QHash<qint64, int> wantedAt;
    for (int i = 0; i < wanted.size(); ++i)
        wantedAt.insert(wanted.at(i).backlog.id, i);
    QList<int> order; // wanted position of every current row
    for (const Row &row : std::as_const(m_rows))
        order.append(wantedAt.value(row.backlog.id));
    const QSet<int> staying = longestIncreasingRun(order);

    const auto rowOf = [this](qint64 id) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).backlog.id == id)
                return i;
        }
        return -1;
    };
    // In wanted order, put each moving row right after the previous present one;
    // the rows handled so far then stand in wanted order, ahead of the staying rest.
    int previous = -1; // current row of the last present wanted row
    for (const Row &want : wanted) {
        const int from = rowOf(want.backlog.id);
        if (from < 0)
            continue;
        if (!staying.contains(wantedAt.value(want.backlog.id)) && from != previous + 1) {
            beginMoveRows({}, from, from, {}, previous + 1);
            const int to = from < previous + 1 ? previous : previous + 1;
            m_rows.move(from, to);
            endMoveRows();
            previous = to;
        } else {
            previous = from;
        }
    }

    // The present rows are in order now: what is missing is new, the rest may have changed.
    for (int at = 0; at < wanted.size(); ++at) {
        const Row &want = wanted.at(at);
        if (at >= m_rows.size() || m_rows.at(at).backlog.id != want.backlog.id) {
            beginInsertRows({}, at, at);
            m_rows.insert(at, want);
            endInsertRows();
            continue;
        }
        const QList<int> roles = changedRoles(m_rows.at(at), want);
        if (m_rows.at(at).backlog != want.backlog || !roles.isEmpty())
            m_rows[at] = want;
        if (!roles.isEmpty())
            Q_EMIT dataChanged(index(at), index(at), roles);
    }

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
