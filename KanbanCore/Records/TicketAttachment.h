#pragma once

#include <QString>

#include <optional>

struct TicketAttachment {
    qint64 id = 0;
    std::optional<QString> fileName;
    std::optional<QString> contentType;
    std::optional<qint64> byteSize;
    std::optional<QString> url; // absolute or relative to the API URL
    std::optional<QString> deletedAt;

    bool operator==(const TicketAttachment &) const = default;
};
