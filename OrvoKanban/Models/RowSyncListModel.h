#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <type_traits>

// A list model whose rows follow a wanted list by rows: removed, inserted,
// moved and changed rows are reported, so an unchanged refresh rebuilds no
// delegate and a moved row keeps its delegate. The rows are matched by key;
// a key that stands several times matches in its order of appearance.
//
// The plan costs a hash lookup a row and, for reorders, n log n; applying it
// costs a copy of the list per run of rows. A large list reshuffled beyond a
// few runs is therefore reset instead, so no change costs the square of it.
class RowSyncListModel : public QAbstractListModel {
    Q_OBJECT
    // Known to QML as the list model it is, so its subclasses keep theirs.
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Up to this many rows any change goes by rows; beyond it, only a change of
    // at most maxRuns runs removed or inserted and rows moved.
    static constexpr qsizetype smallSync = 256;
    static constexpr qsizetype maxRuns = 16;

    // `Rows` is the model's view of its own storage and of the wanted list:
    //   size(), wantedSize(), key(row), wantedKey(i) (hashable, comparable),
    //   remove(first, count), insert(row, firstWanted, count), move(from, to)
    //   (as QList::move), update(row, wanted) -> QList<int> (takes the wanted
    //   row where it differs; the roles whose value changed), reset() (takes
    //   the wanted list whole).
    // Afterwards the rows stand as the wanted list.
    template<typename Rows> void syncRows(Rows &rows);

    // syncRows for a model that holds its rows in one list: keyOf(row) matches
    // them, update(shown, wanted) takes a wanted row over a shown one of the
    // same key and returns the roles whose value changed.
    template<typename Row, typename KeyOf, typename Update>
    void syncList(QList<Row> &shown, const QList<Row> &wanted, KeyOf keyOf, Update update)
    {
        struct Rows {
            QList<Row> &shown;
            const QList<Row> &wanted;
            KeyOf keyOf;
            Update takeOver;

            qsizetype size() const { return shown.size(); }
            qsizetype wantedSize() const { return wanted.size(); }
            decltype(auto) key(qsizetype row) const { return keyOf(shown.at(row)); }
            decltype(auto) wantedKey(qsizetype i) const { return keyOf(wanted.at(i)); }
            void remove(qsizetype first, qsizetype count) { shown.remove(first, count); }
            void insert(qsizetype row, qsizetype first, qsizetype count)
            {
                insertRows(shown, row, wanted, first, count);
            }
            void move(qsizetype from, qsizetype to) { shown.move(from, to); }
            QList<int> update(qsizetype row, qsizetype i) { return takeOver(shown[row], wanted.at(i)); }
            void reset() { shown = wanted; }
        } rows { shown, wanted, std::move(keyOf), std::move(update) };
        syncRows(rows);
    }

    // For a Rows::insert: `count` rows of `from` from `first` on, placed at `row`
    // of `into`; an empty list takes them shared.
    template<typename T>
    static void insertRows(
        QList<T> &into, qsizetype row, const QList<T> &from, qsizetype first, qsizetype count)
    {
        if (into.isEmpty()) {
            into = from.mid(first, count);
            return;
        }
        into.insert(row, count, T {});
        std::copy(from.cbegin() + first, from.cbegin() + first + count, into.begin() + row);
    }

private:
    // The positions in `order` of one longest strictly increasing subsequence.
    static QList<bool> increasingRun(const QList<qsizetype> &order);
    // Takes the wanted rows over the kept ones, all in place, and reports what changed.
    template<typename Rows, typename Kept> void reportChanges(Rows &rows, Kept kept);
    void emitChanged(qsizetype first, qsizetype last, const QList<int> &roles)
    {
        Q_EMIT dataChanged(index(int(first)), index(int(last)), roles);
    }
};

inline QList<bool> RowSyncListModel::increasingRun(const QList<qsizetype> &order)
{
    QList<bool> in(order.size(), true);
    if (std::is_sorted(order.cbegin(), order.cend()))
        return in;
    QList<qsizetype> tails; // for each run length, the position of the smallest value ending such a run
    QList<qsizetype> before(order.size(), -1);
    for (qsizetype i = 0; i < order.size(); ++i) {
        const auto place = std::lower_bound(tails.cbegin(), tails.cend(), order.at(i),
            [&order](qsizetype at, qsizetype value) { return order.at(at) < value; });
        const qsizetype length = place - tails.cbegin();
        if (length > 0)
            before[i] = tails.at(length - 1);
        if (length == tails.size())
            tails.append(i);
        else
            tails[length] = i;
    }
    in.fill(false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before.at(i))
        in[i] = true;
    return in;
}

template<typename Rows> void RowSyncListModel::syncRows(Rows &rows)
{
    const qsizetype wantedSize = rows.wantedSize();
    if (rows.size() == 0 || wantedSize == 0) {
        if (rows.size() > 0) {
            beginRemoveRows({}, 0, int(rows.size()) - 1);
            rows.remove(0, rows.size());
            endRemoveRows();
        } else if (wantedSize > 0) {
            beginInsertRows({}, 0, int(wantedSize) - 1);
            rows.insert(0, 0, wantedSize);
            endInsertRows();
        }
        return;
    }

    // The usual refresh: the same rows in the same order, at most changed.
    if (rows.size() == wantedSize) {
        qsizetype same = 0;
        while (same < wantedSize && rows.key(same) == rows.wantedKey(same))
            ++same;
        if (same == wantedSize) {
            reportChanges(rows, [](qsizetype) { return true; });
            return;
        }
    }

    // Match every shown row with the next unmatched wanted row of its key.
    using Key = std::decay_t<decltype(rows.key(0))>;
    // Both hold a wanted row plus one, so that 0 (a new entry) means none.
    QHash<Key, qsizetype> firstOf; // the next unmatched wanted row of a key
    firstOf.reserve(wantedSize);
    QList<qsizetype> nextOf(wantedSize, 0); // the next wanted row of the same key
    for (qsizetype i = wantedSize - 1; i >= 0; --i) {
        qsizetype &first = firstOf[rows.wantedKey(i)];
        nextOf[i] = first;
        first = i + 1;
    }
    const qsizetype shown = rows.size();
    QList<qsizetype> wantedAt(shown, -1); // the wanted row of each shown row, or -1
    QList<bool> kept(wantedSize, false); // wanted rows that are shown already
    qsizetype runs = 0;
    for (qsizetype row = 0; row < shown; ++row) {
        const auto it = firstOf.find(rows.key(row));
        if (it != firstOf.end() && *it > 0) {
            const qsizetype wanted = *it - 1;
            wantedAt[row] = wanted;
            kept[wanted] = true;
            *it = nextOf.at(wanted);
        } else if (row == 0 || wantedAt.at(row - 1) >= 0) {
            ++runs;
        }
    }
    QList<qsizetype> order; // the wanted rows of the kept rows, in shown order
    order.reserve(shown);
    for (const qsizetype at : std::as_const(wantedAt)) {
        if (at >= 0)
            order.append(at);
    }
    const QList<bool> staying = increasingRun(order);
    runs += std::count(staying.cbegin(), staying.cend(), false);
    for (qsizetype i = 0; i < wantedSize; ++i) {
        if (!kept.at(i) && (i == 0 || kept.at(i - 1)))
            ++runs;
    }

    if (runs > maxRuns && std::max(shown, wantedSize) > smallSync) {
        beginResetModel();
        rows.reset();
        endResetModel();
        return;
    }

    // Rows that left, in runs from the bottom up.
    for (qsizetype last = shown - 1; last >= 0; --last) {
        if (wantedAt.at(last) >= 0)
            continue;
        qsizetype first = last;
        while (first > 0 && wantedAt.at(first - 1) < 0)
            --first;
        beginRemoveRows({}, int(first), int(last));
        rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }

    // The longest run already in the wanted order stays put. The others move,
    // in wanted order, each right after the kept row wanted before it: the rows
    // handled so far then stand in wanted order.
    if (staying.contains(false)) {
        QList<qsizetype> keptBefore(wantedSize, -1); // the nearest kept wanted row before each
        for (qsizetype i = 1; i < wantedSize; ++i)
            keptBefore[i] = kept.at(i - 1) ? i - 1 : keptBefore.at(i - 1);
        QList<qsizetype> movers;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (!staying.at(i))
                movers.append(order.at(i));
        }
        std::sort(movers.begin(), movers.end());
        for (const qsizetype wanted : std::as_const(movers)) {
            const qsizetype from = order.indexOf(wanted);
            const qsizetype previous = keptBefore.at(wanted);
            const qsizetype after = previous < 0 ? 0 : order.indexOf(previous) + 1;
            if (after == from || after == from + 1)
                continue;
            beginMoveRows({}, int(from), int(from), {}, int(after));
            const qsizetype to = from < after ? after - 1 : after;
            rows.move(from, to);
            order.move(from, to);
            endMoveRows();
        }
    }

    // The kept rows are in order now: what lies between them is new.
    for (qsizetype i = 0; i < wantedSize;) {
        if (kept.at(i)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < wantedSize && !kept.at(end))
            ++end;
        beginInsertRows({}, int(i), int(end) - 1);
        rows.insert(i, i, end - i);
        endInsertRows();
        i = end;
    }

    reportChanges(rows, [&kept](qsizetype i) { return kept.at(i); });
}

template<typename Rows, typename Kept> void RowSyncListModel::reportChanges(Rows &rows, Kept kept)
{
    // A range for each run of rows with the same changed roles.
    const qsizetype size = rows.size();
    qsizetype changedFrom = -1;
    QList<int> changedRoles;
    for (qsizetype i = 0; i <= size; ++i) {
        QList<int> roles;
        if (i < size && kept(i))
            roles = rows.update(i, i);
        if (changedFrom >= 0 && roles != changedRoles) {
            emitChanged(changedFrom, i - 1, changedRoles);
            changedFrom = -1;
        }
        if (changedFrom < 0 && !roles.isEmpty()) {
            changedFrom = i;
            changedRoles = std::move(roles);
        }
    }
}
