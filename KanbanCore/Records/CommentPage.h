#pragma once

#include "CommentPagination.h"
#include "TicketComment.h"

#include <QList>

// Answer of the comments endpoint; decoded only.
struct CommentPage {
    struct Meta {
        CommentPagination pagination;
    };

    QList<TicketComment> data;
    Meta meta;
};
