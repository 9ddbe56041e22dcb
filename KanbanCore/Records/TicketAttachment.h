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

    // Only live image attachments with an address are ever shown or downloaded.
    [[nodiscard]] bool isImage() const;
    // The file name, even an empty one; "Image #<id>" without it.
    [[nodiscard]] QString title() const;

    // An image referenced from a description or comment rather than attached.
    [[nodiscard]] static TicketAttachment inlineImage(const QString &url, const QString &title, qint64 id);

    bool operator==(const TicketAttachment &) const = default;
};
