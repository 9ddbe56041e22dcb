/*
 * Turns the changes a board refresh reports into desktop notifications, and leads a click on one
 * back to the board. changesFound filters in stages (preference, window focus, current member,
 * then that member's tickets) and shows what is left one by one or as a single summary. Each
 * notification carries a ticket id, with 0 for the summary, and open takes such an id.
 */
#include "TicketNotifications.h"

#include "DesktopNotifier.h"
#include "Models/BoardModel.h"
#include "Storage/PreferencesStore.h"

#include <QWindow>
#include <algorithm>

TicketNotifications::TicketNotifications(
    BoardModel *board, DesktopNotifier *notifier, PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_board(board), m_notifier(notifier), m_preferences(preferences)
{
    QObject::connect(board, &BoardModel::boardChangesFound, this, &TicketNotifications::changesFound);
    QObject::connect(notifier, &DesktopNotifier::activated, this, &TicketNotifications::open);
}

void TicketNotifications::changesFound(const QList<BoardChanges::TicketChange> &changes)
{
    // A preference never set counts as on.
    if (!m_preferences.boolean(preferenceKey).value_or(true))
        return;
    // Until a window is set, the board model's own answer about focus decides.
    if (m_window ? m_window->isActive() : m_board->windowActive())
        return;
    const std::optional<Member> me = m_board->currentMember();
    if (!me)
        return;

    struct Mine {
        const Ticket *ticket;
        bool assigned;
    };
    QList<Mine> mine;
    for (const BoardChanges::TicketChange &change : changes) {
        const Ticket *ticket = m_board->ticketWithID(change.ticketID);
        // Compared with the assignee after the refresh, so a ticket taken away from the member is
        // not reported.
        if (!ticket || ticket->assigneeId != me->userId)
            continue;
        // A ticket both reassigned and moved is reported once, as assigned.
        if (change.reassigned)
            mine.append({ ticket, true });
        else if (change.kind == BoardChanges::Kind::Moved)
            mine.append({ ticket, false });
    }
    if (mine.isEmpty())
        return;

    // Ten tickets list eight keys and "and 2 more"; four list all their keys.
    if (mine.size() > maxSingle) {
        // A few keys name them; a whole board's worth would not fit a notification.
        QStringList keys;
        for (qsizetype i = 0; i < std::min<qsizetype>(mine.size(), maxKeysListed); ++i)
            keys.append(mine.at(i).ticket->issueKey);
        QString body = keys.join(u", ");
        if (mine.size() > maxKeysListed)
            body += QStringLiteral(" and %1 more").arg(mine.size() - maxKeysListed);
        m_notifier->show(QStringLiteral("%1 of your tickets changed").arg(mine.size()), body, 0);
        return;
    }
    for (const Mine &m : mine) {
        // The raw status key stands in when the backlog has no name for it.
        QString column = m.ticket->status;
        if (m_board->backlog()) {
            for (const BoardStatus &status : m_board->backlog()->ticketStatuses) {
                if (status.key == m.ticket->status)
                    column = status.name;
            }
        }
        const QString summary = m.assigned ? QStringLiteral("%1 assigned to you").arg(m.ticket->issueKey)
                                           : QStringLiteral("%1 moved to %2").arg(m.ticket->issueKey, column);
        m_notifier->show(summary, m.ticket->title, m.ticket->id);
    }
}

void TicketNotifications::open(qint64 ticketID)
{
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
    // The window comes forward even if the ticket has since left the board.
    if (m_board && ticketID != 0 && m_board->ticketWithID(ticketID))
        m_board->requestOpenTicket(ticketID);
}
