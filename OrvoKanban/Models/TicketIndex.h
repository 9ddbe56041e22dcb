#pragma once

#include "Records/Ticket.h"

#include <QHash>
#include <QList>
#include <QString>

// Where each ticket of a list lies and the list grouped by status, as the
// board keeps them beside its list. Made on a worker for a fetched board.
struct TicketIndex {
    QHash<qint64, qsizetype> rowByID;
    QHash<QString, QList<Ticket>> byStatus;

    [[nodiscard]] static TicketIndex of(const QList<Ticket> &tickets);
};
