/*
 * Merges one page of comments into a copy of a ticket, skipping ids already held.
 */
#include "CommentMerge.h"

#include <QSet>

namespace CommentMerge {

Ticket append(const CommentPage &page, const Ticket &ticket)
{
    Ticket result = ticket;
    QList<TicketComment> comments = ticket.comments.value_or(QList<TicketComment> {});
    QSet<qint64> seen;
    seen.reserve(comments.size() + page.data.size());
    // A range loop over a non-const QList would detach it and copy comments still shared with the
    // ticket, hence as_const.
    for (const TicketComment &comment : std::as_const(comments))
        seen.insert(comment.id);
    for (const TicketComment &comment : page.data) {
        if (!seen.contains(comment.id)) {
            seen.insert(comment.id);
            comments.append(comment);
        }
    }
    result.comments = std::move(comments);
    result.commentsPagination = page.meta.pagination;
    return result;
}

} // namespace CommentMerge
