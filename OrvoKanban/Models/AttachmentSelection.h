#pragma once

#include "Records/TicketAttachment.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The images of a ticket that the viewer steps through, and the one shown.
// Only the index ever changes, and only to a position within the list.
class AttachmentSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made when an image of a ticket is opened")
    // The selected attachment's id: what identifies the selection.
    Q_PROPERTY(qint64 id READ id CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    // May lie outside the list when the selection was made that way.
    Q_PROPERTY(qint64 index READ index NOTIFY indexChanged)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY indexChanged)
    // The current attachment's title, "Image unavailable" without one.
    Q_PROPERTY(QString title READ title NOTIFY indexChanged)
    // "2 / 5": the index counted from one, and the number of images.
    Q_PROPERTY(QString position READ position NOTIFY indexChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY indexChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY indexChanged)

public:
    AttachmentSelection(
        qint64 id, QList<TicketAttachment> attachments, qint64 index, QObject *parent = nullptr);

    [[nodiscard]] qint64 id() const { return m_id; }
    [[nodiscard]] const QList<TicketAttachment> &attachments() const { return m_attachments; }
    [[nodiscard]] int count() const { return int(m_attachments.size()); }
    [[nodiscard]] qint64 index() const { return m_index; }

    [[nodiscard]] std::optional<TicketAttachment> current() const;
    [[nodiscard]] bool hasCurrent() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString position() const;
    [[nodiscard]] bool canGoPrevious() const;
    [[nodiscard]] bool canGoNext() const;

    // Each steps by one, and only when the new index lies within the list.
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();

    static constexpr QLatin1StringView unavailableTitle { "Image unavailable" };

Q_SIGNALS:
    void indexChanged();

private:
    [[nodiscard]] bool contains(qint64 index) const;
    void setIndex(qint64 index);

    qint64 m_id;
    QList<TicketAttachment> m_attachments;
    qint64 m_index;
};
