/*
 * Steps the open ticket up or down by letting the board's highlight navigate and then taking over
 * the ticket it landed on, one step at a time.
 */
#include "TicketNavigation.h"

#include "BoardHighlight.h"
#include "BoardSource.h"
#include "TaskScope.h"
#include "TicketDetailContext.h"

TicketNavigation::TicketNavigation(Ticket ticket, BoardSource *board, QObject *parent)
    : QObject(parent), m_ticket(std::move(ticket)), m_board(board)
{
}

QCoro::Task<> TicketNavigation::move(BoardDirection direction, CancellationToken cancel)
{
    if (m_moving || !m_board)
        co_return;
    if (m_board->loading() && !m_board->refreshingAutomatically())
        co_return;
    if (direction == BoardDirection::Left || direction == BoardDirection::Right)
        co_return;

    const QPointer<TicketNavigation> self(this);
    setMoving(true);
    // Navigation starts from the highlight, so it is put on the open ticket first.
    m_board->highlight().setHighlightedTicketAndColumn(m_ticket.id);
    co_await m_board->highlight().navigate(direction, cancel);
    if (!self)
        co_return;
    // The flag is cleared here too, or later moves would be refused.
    if (cancel.isCancelled() || !m_board) {
        setMoving(false);
        co_return;
    }
    // If the highlight names no ticket or still the same one, the open ticket stays and no signal
    // is sent.
    if (const std::optional<Ticket> highlighted = m_board->highlight().highlightedTicket();
        highlighted && highlighted->id != m_ticket.id) {
        m_ticket = *highlighted;
        Q_EMIT ticketChanged();
    }
    setMoving(false);
}

void TicketNavigation::setMoving(bool moving)
{
    if (m_moving == moving)
        return;
    m_moving = moving;
    Q_EMIT movingChanged();
}

void TicketNavigation::moveIn(BoardDirection direction, TaskScope *scope)
{
    if (m_moving)
        return;
    // The task is not awaited: a QCoro task starts at once and runs on without its handle.
    move(direction, TaskScope::tokenOf(scope));
}

TicketDetailContext *TicketNavigation::makeDetail(QObject *parent)
{
    if (!m_board)
        return nullptr;
    return new TicketDetailContext(m_ticket, m_board, parent);
}
