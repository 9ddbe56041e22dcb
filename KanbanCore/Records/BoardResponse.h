#pragma once

#include "Backlog.h"
#include "Pagination.h"
#include "Ticket.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// Answer of the ticket list, for a whole board or for one page of one column.
struct BoardResponse {
    struct CustomData {
        Backlog selectedBacklog;
        bool operator==(const CustomData &) const = default;
    };
    struct Meta {
        Pagination pagination;
        // Keyed by status key exactly as sent: keys are data, never case-converted.
        std::optional<QMap<QString, Pagination>> boardPagination;
        bool operator==(const Meta &) const = default;
    };

    QList<Ticket> data;
    CustomData customData;
    Meta meta;

    bool operator==(const BoardResponse &) const = default;
};
