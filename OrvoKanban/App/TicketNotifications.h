#pragma once

#include "Board/BoardChanges.h"

#include <QObject>
#include <QPointer>

class BoardSource;
class DesktopNotifier;
class PreferencesStore;
class QWindow;

// Tells the user, while the board window is not in front, what a refresh
// found about their own tickets: a ticket newly assigned to them, or one of
// theirs moved to another column. One notification a ticket, or one summary
// when more than maxSingle change at once. A click raises the window and opens
// the ticket. Off when the preference says so.
class TicketNotifications : public QObject {
    Q_OBJECT

public:
    TicketNotifications(BoardSource *board, DesktopNotifier *notifier, PreferencesStore &preferences,
        QObject *parent = nullptr);

    void setWindow(QWindow *window) { m_window = window; }

    static constexpr int maxSingle = 3;
    static constexpr int maxKeysListed = 8;

private:
    void changesFound(const QList<BoardChanges::TicketChange> &changes);
    void open(qint64 ticketID);

    QPointer<BoardSource> m_board;
    DesktopNotifier *m_notifier;
    PreferencesStore &m_preferences;
    QPointer<QWindow> m_window;
};
