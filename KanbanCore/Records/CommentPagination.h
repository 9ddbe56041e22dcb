#pragma once

#include <QString>
#include <optional>

// Cursor state of a ticket's comment list; no cursor means no further page.
struct CommentPagination {
    std::optional<qint64> perPage;
    std::optional<qint64> totalCount;
    std::optional<QString> nextCursor;

    bool operator==(const CommentPagination &) const = default;
};
