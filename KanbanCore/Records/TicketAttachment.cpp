#include "TicketAttachment.h"

bool TicketAttachment::isImage() const
{
    return !deletedAt && contentType && contentType->toLower().startsWith(QLatin1StringView("image/")) && url
        && !url->isEmpty();
}

QString TicketAttachment::title() const
{
    if (fileName)
        return *fileName;
    return QStringLiteral("Image #") + QString::number(id);
}

TicketAttachment TicketAttachment::inlineImage(const QString &url, const QString &title, qint64 id)
{
    TicketAttachment attachment;
    attachment.id = id;
    attachment.fileName = title;
    attachment.contentType = QStringLiteral("image/*");
    attachment.url = url;
    return attachment;
}
