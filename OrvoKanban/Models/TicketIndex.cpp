#include "TicketIndex.h"

TicketIndex TicketIndex::of(const QList<Ticket> &tickets)
{
    TicketIndex index;
    index.rowByID.reserve(tickets.size());
    // Each column's list is made at its final size: grown one by one, the
    // lists of a large board would hold a quarter more room than tickets.
    QHash<QString, qsizetype> columnSizes;
    for (const Ticket &t : tickets)
        ++columnSizes[t.status];
    index.byStatus.reserve(columnSizes.size());
    for (auto it = columnSizes.cbegin(); it != columnSizes.cend(); ++it)
        index.byStatus[it.key()].reserve(it.value());
    for (qsizetype row = 0; row < tickets.size(); ++row) {
        const Ticket &t = tickets.at(row);
        index.rowByID.insert(t.id, row);
        index.byStatus[t.status].append(t);
    }
    return index;
}
