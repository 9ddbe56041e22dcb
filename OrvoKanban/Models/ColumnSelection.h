#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The highlight as one column sees it: the highlighted card's id while it lies
// in this column. Each column observes only its own object, so moving the
// highlight redraws the two columns involved and no other.
class ColumnSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board model")
    Q_PROPERTY(QVariant ticketID READ ticketIDValue NOTIFY ticketIDChanged)

public:
    using QObject::QObject;

    [[nodiscard]] std::optional<qint64> ticketID() const { return m_ticketID; }
    void setTicketID(std::optional<qint64> id)
    {
        if (m_ticketID == id)
            return;
        m_ticketID = id;
        Q_EMIT ticketIDChanged();
    }

    [[nodiscard]] QVariant ticketIDValue() const { return m_ticketID ? QVariant(*m_ticketID) : QVariant(); }

Q_SIGNALS:
    void ticketIDChanged();

private:
    std::optional<qint64> m_ticketID;
};
