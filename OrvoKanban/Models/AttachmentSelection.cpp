#include "AttachmentSelection.h"

AttachmentSelection::AttachmentSelection(
    qint64 id, QList<TicketAttachment> attachments, qint64 index, QObject *parent)
    : QObject(parent), m_id(id), m_attachments(std::move(attachments)), m_index(index)
{
}

bool AttachmentSelection::contains(qint64 index) const
{
    return index >= 0 && index < m_attachments.size();
}

std::optional<TicketAttachment> AttachmentSelection::current() const
{
    if (!contains(m_index))
        return std::nullopt;
    return m_attachments.at(m_index);
}

bool AttachmentSelection::hasCurrent() const
{
    return contains(m_index);
}

QString AttachmentSelection::title() const
{
    if (!contains(m_index))
        return QString(unavailableTitle);
    return m_attachments.at(m_index).title();
}

QString AttachmentSelection::position() const
{
    return QString::number(m_index + 1) + QStringLiteral(" / ") + QString::number(m_attachments.size());
}

bool AttachmentSelection::canGoPrevious() const
{
    return contains(m_index - 1);
}

bool AttachmentSelection::canGoNext() const
{
    return contains(m_index + 1);
}

void AttachmentSelection::previous()
{
    if (contains(m_index - 1))
        setIndex(m_index - 1);
}

void AttachmentSelection::next()
{
    if (contains(m_index + 1))
        setIndex(m_index + 1);
}

void AttachmentSelection::setIndex(qint64 index)
{
    if (m_index == index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
}
