#include "TicketAttachment.h"

#include <QCoreApplication>

bool TicketAttachment::isImage() const
{
    return !deletedAt && contentType && contentType->toLower().startsWith(QLatin1StringView("image/")) && url
        && !url->isEmpty();
}

QString TicketAttachment::title() const
{
    if (fileName)
        return *fileName;
    return QCoreApplication::translate("TicketAttachment", "Image #%1").arg(id);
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
