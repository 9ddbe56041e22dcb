#pragma once

#include "Records/Pagination.h"
#include "Records/Ticket.h"

#include <QList>
#include <QMap>
#include <QString>

namespace BoardChanges {

// What happened to one card between two boards, strongest first: a card both
// moved and retitled shows as moved.
enum class Kind { New, Moved, Changed };

struct TicketChange {
    qint64 ticketID = 0;
    Kind kind = Kind::Changed;
    // The assignee differs from the one before (always so for a new card).
    bool reassigned = false;

    bool operator==(const TicketChange &) const = default;
};

// The cards of `after` that are new to the board, in another column, or
// changed in title, priority or assignee, in the order of `after`; linear in
// both sizes. A card absent before counts as new only when its column was
// loaded whole before (by `beforePages`, a column without paging counting as
// whole): a card that was merely on a page not loaded yet is not news.
[[nodiscard]] QList<TicketChange> diff(
    const QList<Ticket> &before, const QMap<QString, Pagination> &beforePages, const QList<Ticket> &after);

// The stronger of two marks of one card.
[[nodiscard]] Kind stronger(Kind a, Kind b);

} // namespace BoardChanges
