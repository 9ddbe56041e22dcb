#pragma once

#include "CommentPagination.h"
#include "TicketAttachment.h"
#include "TicketComment.h"

#include <QList>
#include <QString>

#include <optional>

struct Ticket {
    qint64 id = 0;
    qint64 backlogId = 0;
    QString title;
    QString status; // a BoardStatus key
    QString issueKey;
    QString priority;
    std::optional<qint64> assigneeId;
    std::optional<QString> assigneeName;
    std::optional<QString> dueDate; // verbatim, never parsed
    std::optional<qint64> commentCount;
    std::optional<qint64> progress;
    std::optional<QString> description;
    std::optional<QString> descriptionFormat;
    std::optional<QString> updatedAt;
    std::optional<QList<TicketAttachment>> attachments;
    std::optional<qint64> attachmentCount;
    // Absent means no comment page was loaded yet; comment merging fills both.
    std::optional<QList<TicketComment>> comments;
    std::optional<CommentPagination> commentsPagination;

    // The attachments that are images, in their order; none when absent.
    [[nodiscard]] QList<TicketAttachment> imageAttachments() const;

    bool operator==(const Ticket &) const = default;
};
