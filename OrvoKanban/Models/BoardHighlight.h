#pragma once

#include "Board/BoardChanges.h"
#include "Board/BoardDirection.h"
#include "Client/Cancellation.h"
#include "Records/Ticket.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

class BoardContent;

// What the user is on: the highlighted card and its column, the keyboard
// movement over the cards shown, and the change marks a refresh left on them
// until the user has seen them. The highlight is spread over the columns'
// own selection objects (BoardContent::selection), so that moving it redraws
// two columns, not the board. Main thread only.
class BoardHighlight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the board model")

public:
    // Loads the next page of one column (the board's "Load more").
    using LoadMore = std::function<QCoro::Task<>(QString key, CancellationToken cancel)>;

    BoardHighlight(BoardContent &content, LoadMore loadMore, QObject *parent = nullptr);
    ~BoardHighlight() override;

    [[nodiscard]] std::optional<qint64> highlightedTicketID() const { return m_highlightedTicketID; }
    // The column goes with the ticket: this highlights the card with this id
    // and makes highlightedColumnKey its status (none when the id is absent
    // or not on the board), moving the highlight between the two columns'
    // selection objects. Every call, also with the same id, brings the
    // columns' selections in step.
    void setHighlightedTicketAndColumn(std::optional<qint64> id);
    // Status key of the highlighted card's column; it follows the ticket and
    // is never set on its own.
    [[nodiscard]] std::optional<QString> highlightedColumnKey() const { return m_highlightedColumnKey; }
    [[nodiscard]] std::optional<Ticket> highlightedTicket() const;

    // Keyboard movement over the loaded cards, in the columns shown.
    void moveSelection(BoardDirection direction);
    // As moveSelection, but Down past a column's last loaded card first loads
    // its next page (and does nothing while that page loads).
    QCoro::Task<> navigate(BoardDirection direction, CancellationToken cancel = {});
    // The card Return opens: the highlighted one, or the first card when none is.
    [[nodiscard]] std::optional<Ticket> ticketForKeyboardOpen();

    // Change marks: what each refresh found new, moved or changed on the
    // board shown before it (the saved board, for the first load). A mark
    // goes when its card is opened or highlighted for a moment, or with the
    // next refresh after the window was active (the user has seen it).
    [[nodiscard]] const QHash<qint64, BoardChanges::Kind> &marks() const { return m_marks; }
    // After a refresh that compared its board with the one shown before.
    void markChanges(const QList<BoardChanges::TicketChange> &changes);
    void setMarks(QHash<qint64, BoardChanges::Kind> marks);
    void clearMark(qint64 ticketID);
    [[nodiscard]] bool windowActive() const { return m_windowActive; }
    void setWindowActive(bool active);
    static constexpr std::chrono::milliseconds markSeenDelay { 1500 };

    // Asks the board view to open this card, as a click on it would.
    void requestOpenTicket(qint64 ticketID) { Q_EMIT openTicketRequested(ticketID); }

Q_SIGNALS:
    void highlightedTicketIDChanged();
    void highlightedColumnKeyChanged();
    void windowActiveChanged();
    void openTicketRequested(qint64 ticketID);

private:
    // The tickets were assigned: a highlighted card no longer on the board loses it.
    void followTickets();
    void syncColumnSelections();

    BoardContent &m_content;
    LoadMore m_loadMore;
    std::optional<qint64> m_highlightedTicketID;
    std::optional<QString> m_highlightedColumnKey;
    QHash<qint64, BoardChanges::Kind> m_marks;
    bool m_windowActive = false;
    // The window was active since the marks were last set.
    bool m_marksSeen = false;
    QTimer m_markSeenTimer;
};
