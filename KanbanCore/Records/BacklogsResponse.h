#pragma once

#include "BacklogSummary.h"
#include "Pagination.h"

#include <QList>

// Answer of the backlog list; decoded only.
struct BacklogsResponse {
    struct Meta {
        Pagination pagination;
    };

    QList<BacklogSummary> data;
    Meta meta;
};
