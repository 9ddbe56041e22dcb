/*
 * Adds a loaded page to the tickets already held, using a set of ids to skip repeats.
 */
#include "BoardMerge.h"

#include <QSet>

namespace BoardMerge {

QList<Ticket> append(const QList<Ticket> &incoming, const QList<Ticket> &existing)
{
    QSet<qint64> seen;
    seen.reserve(existing.size() + incoming.size());
    for (const Ticket &ticket : existing)
        seen.insert(ticket.id);
    QList<Ticket> result = existing;
    for (const Ticket &ticket : incoming) {
        // A held ticket wins even when the incoming copy has newer fields.
        if (!seen.contains(ticket.id)) {
            seen.insert(ticket.id);
            result.append(ticket);
        }
    }
    return result;
}

} // namespace BoardMerge
