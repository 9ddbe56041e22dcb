#pragma once

#include "Records/Ticket.h"
#include "TicketCacheKey.h"

#include <QCoroTask>
#include <optional>

// What the ticket detail needs of an offline store, so that its tests can
// hand it a store of their own. Both operations may throw any DisplayableError.
class TicketCaching {
public:
    virtual ~TicketCaching() = default;

    // No value when nothing is stored under the key.
    [[nodiscard]] virtual QCoro::Task<std::optional<Ticket>> read(TicketCacheKey key) = 0;
    // Replaces any earlier copy under the key.
    [[nodiscard]] virtual QCoro::Task<> write(Ticket ticket, TicketCacheKey key) = 0;
};
