/*
 * Turns a direction into a ticket id in three steps: choose a fallback, locate the current ticket,
 * then step within its column or across columns. The result is empty only when every column is
 * empty.
 */
#include "BoardNavigation.h"

namespace BoardNavigation {

std::optional<qint64> move(
    std::optional<qint64> from, BoardDirection direction, const QList<QList<qint64>> &columns)
{
    std::optional<qint64> fallback;
    for (const auto &column : columns) {
        if (!column.isEmpty()) {
            fallback = column.first();
            break;
        }
    }
    if (!fallback || !from)
        return fallback;

    qsizetype currentColumn = -1;
    qsizetype row = -1;
    for (qsizetype c = 0; c < columns.size() && currentColumn < 0; ++c) {
        if (const qsizetype r = columns[c].indexOf(*from); r >= 0) {
            currentColumn = c;
            row = r;
        }
    }
    // A selected ticket that has left the board counts as no selection.
    if (currentColumn < 0)
        return fallback;

    const QList<qint64> &column = columns[currentColumn];
    const auto sideways = [&](qsizetype step) -> qint64 {
        for (qsizetype c = currentColumn + step; c >= 0 && c < columns.size(); c += step) {
            // From row 4 into a column of two tickets, min(4, 1) gives row 1. The check for an
            // empty column also keeps this index from becoming -1.
            if (!columns[c].isEmpty())
                return columns[c][std::min(row, columns[c].size() - 1)];
        }
        return *from;
    };
    switch (direction) {
    case BoardDirection::Up:
        return column[std::max<qsizetype>(row - 1, 0)];
    case BoardDirection::Down:
        return column[std::min(row + 1, column.size() - 1)];
    case BoardDirection::Left:
        return sideways(-1);
    case BoardDirection::Right:
        return sideways(+1);
    }
    return from;
}

} // namespace BoardNavigation
