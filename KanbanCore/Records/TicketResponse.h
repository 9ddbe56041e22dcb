#pragma once

#include "Ticket.h"

struct TicketResponse {
    Ticket data;

    bool operator==(const TicketResponse &) const = default;
};
