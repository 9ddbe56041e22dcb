#pragma once

#include <QString>
#include <optional>

struct TicketComment {
    qint64 id = 0;
    std::optional<qint64> authorId;
    std::optional<QString> body;
    std::optional<QString> bodyFormat;
    std::optional<QString> bodyHtml;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> deletedAt;

    bool operator==(const TicketComment &) const = default;
};
