#pragma once

#include "CommentPagination.h"
#include "SameText.h"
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

    // Member-wise, every field; the texts through sameText, cheap integers first.
    bool operator==(const Ticket &o) const
    {
        return id == o.id && backlogId == o.backlogId && assigneeId == o.assigneeId
            && commentCount == o.commentCount && progress == o.progress
            && attachmentCount == o.attachmentCount && sameText(title, o.title) && sameText(status, o.status)
            && sameText(issueKey, o.issueKey) && sameText(priority, o.priority)
            && sameText(assigneeName, o.assigneeName) && sameText(dueDate, o.dueDate)
            && sameText(description, o.description) && sameText(descriptionFormat, o.descriptionFormat)
            && sameText(updatedAt, o.updatedAt) && attachments == o.attachments && comments == o.comments
            && commentsPagination == o.commentsPagination;
    }
};
