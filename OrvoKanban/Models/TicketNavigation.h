#pragma once

#include "Board/BoardDirection.h"
#include "Client/Cancellation.h"
#include "Records/Ticket.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class BoardSource;
class TaskScope;
class TicketDetailContext;
Q_MOC_INCLUDE("Models/TaskScope.h")
Q_MOC_INCLUDE("Models/TicketDetailContext.h")

// Which ticket the detail window shows. It moves the board's highlight with
// the board's own keyboard navigation and follows it, so the board behind the
// window always highlights the open ticket and stepping past the last loaded
// card of a column loads its next page.
class TicketNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for an opened card")
    Q_PROPERTY(qint64 ticketID READ ticketID NOTIFY ticketChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)

public:
    TicketNavigation(Ticket ticket, BoardSource *board, QObject *parent = nullptr);

    [[nodiscard]] const Ticket &ticket() const { return m_ticket; }
    [[nodiscard]] qint64 ticketID() const { return m_ticket.id; }
    [[nodiscard]] bool moving() const { return m_moving; }

    // Up and down only: the detail window moves within a column.
    QCoro::Task<> move(BoardDirection direction, CancellationToken cancel = {});

    // For the detail window: a move as a task of its scope (up or down),
    // dropped while another runs; and the detail of the ticket shown now.
    Q_INVOKABLE void moveIn(BoardDirection direction, TaskScope *scope);
    Q_INVOKABLE TicketDetailContext *makeDetail(QObject *parent);

Q_SIGNALS:
    void ticketChanged();
    void movingChanged();

private:
    void setMoving(bool moving);

    Ticket m_ticket;
    QPointer<BoardSource> m_board;
    bool m_moving = false;
};
