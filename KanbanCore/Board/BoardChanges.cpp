/*
 * Compares two snapshots of a board by indexing the old tickets by id and walking the new ones
 * once, so a ticket listed once in `after` yields at most one change. Tickets that left the board
 * yield none.
 */
#include "BoardChanges.h"

#include <QHash>

namespace BoardChanges {

QList<TicketChange> diff(
    const QList<Ticket> &before, const QMap<QString, Pagination> &beforePages, const QList<Ticket> &after)
{
    QHash<qint64, const Ticket *> previous;
    previous.reserve(before.size());
    // The index points into `before`, so that list must stay unchanged until the second loop ends.
    for (const Ticket &ticket : before)
        previous.insert(ticket.id, &ticket);

    QList<TicketChange> changes;
    for (const Ticket &ticket : after) {
        const auto it = previous.constFind(ticket.id);
        if (it == previous.cend()) {
            const auto page = beforePages.constFind(ticket.status);
            if (page == beforePages.cend() || !page->hasMore())
                changes.append({ ticket.id, Kind::New, true });
            continue;
        }
        const Ticket &old = **it;
        const bool reassigned = old.assigneeId != ticket.assigneeId;
        // A move outranks a retitle but keeps the assignee flag: new status and new assignee give
        // one Moved entry with reassigned true.
        if (!sameText(old.status, ticket.status))
            changes.append({ ticket.id, Kind::Moved, reassigned });
        else if (reassigned || !sameText(old.title, ticket.title) || !sameText(old.priority, ticket.priority))
            changes.append({ ticket.id, Kind::Changed, reassigned });
    }
    return changes;
}

Kind stronger(Kind a, Kind b)
{
    // Relies on the order of the enumerators: New (0) against Changed (2) gives New.
    return int(a) < int(b) ? a : b;
}

} // namespace BoardChanges
