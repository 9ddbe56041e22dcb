#pragma once

#include <QtGlobal>

// Page-number paging of a list answer.
struct Pagination {
    qint64 currentPage = 0;
    qint64 totalPages = 0;
    qint64 totalCount = 0;

    [[nodiscard]] bool hasMore() const { return currentPage < totalPages; }

    bool operator==(const Pagination &) const = default;
};
