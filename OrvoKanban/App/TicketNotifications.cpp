/*
 * Turns the ticket changes found on the board into desktop notifications for the signed-in user,
 * and an activated notification back into an opened ticket. A list of changes passes the
 * preference, window and member checks, is narrowed to the user's own tickets, and ends as one
 * notification per ticket or a single summary. Activation runs the other way: the window comes
 * forward first, then the board is asked to open the ticket.
 */
#include "TicketNotifications.h"

#include "DesktopNotifier.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "NotificationText.h"
#include "Storage/Preferences.h"

#include <QCoreApplication>
#include <QWindow>
#include <algorithm>

TicketNotifications::TicketNotifications(
    BoardSource *board, DesktopNotifier *notifier, PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_board(board), m_notifier(notifier), m_preferences(preferences)
{
    QObject::connect(board, &BoardSource::boardChangesFound, this, &TicketNotifications::changesFound);
    QObject::connect(notifier, &DesktopNotifier::activated, this, &TicketNotifications::open);
}

void TicketNotifications::changesFound(const QList<BoardChanges::TicketChange> &changes)
{
    if (!Preferences::value<"notifyAboutMyTickets">(m_preferences))
        return;
    // Without a window set here, the board's own record of the active window decides. Changes that
    // arrive while the window is active are dropped, not kept for later.
    if (m_window ? m_window->isActive() : m_board->highlight().windowActive())
        return;
    const std::optional<Member> me = m_board->content().currentMember();
    if (!me)
        return;

    // The pointers lead into the board's content, so the list must not outlive this call.
    struct Mine {
        const Ticket *ticket;
        bool assigned;
    };
    QList<Mine> mine;
    for (const BoardChanges::TicketChange &change : changes) {
        // The lookup gives the ticket as the board holds it now, so a ticket reassigned from the
        // user to someone else fails the assignee test, and one no longer on the board is skipped.
        const Ticket *ticket = m_board->content().ticketByID(change.ticketID);
        if (!ticket || ticket->assigneeId != me->userId)
            continue;
        // Reassignment is tested first: a ticket both reassigned to the user and moved yields one
        // entry, worded as an assignment.
        if (change.reassigned)
            mine.append({ ticket, true });
        else if (change.kind == BoardChanges::Kind::Moved)
            mine.append({ ticket, false });
    }
    if (mine.isEmpty())
        return;

    using NotificationText::plain;
    if (mine.size() > maxSingle) {
        // A few keys name them; a whole board's worth would not fit a notification.
        QStringList keys;
        for (qsizetype i = 0; i < std::min<qsizetype>(mine.size(), maxKeysListed); ++i)
            keys.append(plain(mine.at(i).ticket->issueKey, NotificationText::nameLength));
        QString body = keys.join(u", ");
        if (mine.size() > maxKeysListed)
            //: Ends a notification's list of ticket keys ("KAN-1, KAN-2 and 3 more").
            body += QCoreApplication::translate("TicketNotifications", " and %1 more")
                        .arg(mine.size() - maxKeysListed);
        // Each refresh's summary takes the place of the last one still shown.
        //: A notification's title: %1 (always more than three) of the user's tickets changed in a refresh.
        m_notifier->show(
            QCoreApplication::translate("TicketNotifications", "%1 of your tickets changed").arg(mine.size()),
            plain(body, NotificationText::bodyLength), 0, QStringLiteral("summary"));
        return;
    }
    for (const Mine &m : mine) {
        // The raw status stands in for the column name when there is no backlog or none of its
        // statuses has that key.
        QString column = m.ticket->status;
        if (m_board->content().backlog()) {
            for (const BoardStatus &status : m_board->content().backlog()->ticketStatuses) {
                if (status.key == m.ticket->status)
                    column = status.name;
            }
        }
        const QString key = plain(m.ticket->issueKey, NotificationText::nameLength);
        const QString summary = m.assigned
            //: A notification's title: the ticket %1 was assigned to the user.
            ? QCoreApplication::translate("TicketNotifications", "%1 assigned to you").arg(key)
            //: A notification's title: the user's ticket %1 moved to the column %2.
            : QCoreApplication::translate("TicketNotifications", "%1 moved to %2")
                  .arg(key, plain(column, NotificationText::nameLength));
        // The last argument differs per ticket, "ticket-42" for id 42, which keeps it apart from
        // other tickets and from "summary".
        m_notifier->show(plain(summary, NotificationText::summaryLength),
            plain(m.ticket->title, NotificationText::bodyLength), m.ticket->id,
            QStringLiteral("ticket-%1").arg(m.ticket->id));
    }
}

void TicketNotifications::open(qint64 ticketID)
{
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
    // The summary passes 0 as its id, which only raises the window. The ticket is looked up again
    // because it may have left the board since the notification was shown.
    if (m_board && ticketID != 0 && m_board->content().ticketByID(ticketID))
        m_board->highlight().requestOpenTicket(ticketID);
}
