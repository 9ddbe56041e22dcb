#include "Ticket.h"

QList<TicketAttachment> Ticket::imageAttachments() const
{
    QList<TicketAttachment> images;
    if (!attachments)
        return images;
    for (const TicketAttachment &attachment : *attachments) {
        if (attachment.isImage())
            images.append(attachment);
    }
    return images;
}
