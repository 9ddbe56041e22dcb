/*
 * Keeps the highlighted ticket, moves it by keyboard, and keeps the change marks on the cards. The
 * ticket id is the leading state; the column key is derived from it in syncColumnSelections(),
 * which passes the id to the selection object of the right column. That runs when the highlight is
 * set and again whenever the content assigns its tickets. Marks reach the cards through
 * setMarks(), and a timer takes the mark off a card that stays highlighted.
 */
#include "BoardHighlight.h"

#include "Board/BoardNavigation.h"
#include "BoardContent.h"
#include "ColumnSelection.h"

#include <QPointer>
#include <utility>

// The content is held by reference and has to outlive this object.
BoardHighlight::BoardHighlight(BoardContent &content, LoadMore loadMore, QObject *parent)
    : QObject(parent), m_content(content), m_loadMore(std::move(loadMore))
{
    m_markSeenTimer.setSingleShot(true);
    m_markSeenTimer.setInterval(markSeenDelay);
    QObject::connect(&m_markSeenTimer, &QTimer::timeout, this, [this] {
        // Reads the highlight when the timer fires, as the ticket may have left the board since
        // the start.
        if (m_highlightedTicketID)
            clearMark(*m_highlightedTicketID);
    });
    QObject::connect(&m_content, &BoardContent::ticketsAssigned, this, &BoardHighlight::followTickets);
}

BoardHighlight::~BoardHighlight() = default;

// --- highlight ----------------------------------------------------------------

void BoardHighlight::setHighlightedTicketAndColumn(std::optional<qint64> id)
{
    const bool changed = m_highlightedTicketID != id;
    m_highlightedTicketID = id;
    // Runs for an unchanged id too. An id that is not on the board is kept but lights no column,
    // and followTickets() drops it at the next assignment.
    syncColumnSelections();
    // Highlighted for a moment, a card's mark counts as seen.
    if (changed) {
        // Each move starts the wait afresh or stops it, so a card merely passed on the way keeps
        // its mark.
        if (id && m_marks.contains(*id))
            m_markSeenTimer.start();
        else
            m_markSeenTimer.stop();
    }
    if (changed)
        Q_EMIT highlightedTicketIDChanged();
}

std::optional<Ticket> BoardHighlight::highlightedTicket() const
{
    if (!m_highlightedTicketID)
        return std::nullopt;
    const Ticket *ticket = m_content.ticketByID(*m_highlightedTicketID);
    return ticket ? std::optional<Ticket>(*ticket) : std::nullopt;
}

void BoardHighlight::followTickets()
{
    // A ticket that only changed its status stays highlighted, and the sync below moves the
    // highlight to its new column.
    if (m_highlightedTicketID && !m_content.ticketByID(*m_highlightedTicketID)) {
        m_highlightedTicketID.reset();
        Q_EMIT highlightedTicketIDChanged();
    }
    syncColumnSelections();
}

void BoardHighlight::syncColumnSelections()
{
    const std::optional<Ticket> ticket = highlightedTicket();
    const std::optional<QString> key = ticket ? std::optional<QString>(ticket->status) : std::nullopt;
    if (key == m_highlightedColumnKey) {
        if (key)
            m_content.selection(*key)->setTicketID(m_highlightedTicketID);
        return;
    }
    // The old column is cleared before the new one is set, so two columns do not show a highlight
    // at once.
    if (m_highlightedColumnKey)
        m_content.selection(*m_highlightedColumnKey)->setTicketID(std::nullopt);
    m_highlightedColumnKey = key;
    Q_EMIT highlightedColumnKeyChanged();
    if (key)
        m_content.selection(*key)->setTicketID(m_highlightedTicketID);
}

// --- keyboard movement ----------------------------------------------------------

void BoardHighlight::moveSelection(BoardDirection direction)
{
    QList<QList<qint64>> columns;
    for (const BoardStatus &status : m_content.statuses()) {
        // Const: iterating the shared list of the column must not copy its tickets.
        const QList<Ticket> column = m_content.ticketsByStatus().value(status.key);
        // A column without tickets still adds an empty list, so the lists match the shown columns
        // one to one.
        QList<qint64> ids;
        ids.reserve(column.size());
        for (const Ticket &t : column)
            ids.append(t.id);
        columns.append(std::move(ids));
    }
    setHighlightedTicketAndColumn(BoardNavigation::move(m_highlightedTicketID, direction, columns));
}

QCoro::Task<> BoardHighlight::navigate(BoardDirection direction, CancellationToken cancel)
{
    if (direction == BoardDirection::Down) {
        if (const std::optional<Ticket> ticket = highlightedTicket()) {
            const QList<Ticket> column = m_content.ticketsByStatus().value(ticket->status);
            const QMap<QString, Pagination> &pages = m_content.pages();
            const auto page = pages.constFind(ticket->status);
            const bool last = !column.isEmpty() && column.last().id == ticket->id;
            // On the last card with page 2 of 3 loaded, the next page is fetched before the move;
            // with 3 of 3 the plain move below runs.
            if (last && page != pages.cend() && page->currentPage < page->totalPages) {
                // The key press is dropped while the column is already loading, so repeated
                // presses do not start further loads.
                if (m_content.loadingColumns().contains(ticket->status))
                    co_return;
                const QPointer<BoardHighlight> self(this);
                const qint64 remembered = ticket->id;
                co_await m_loadMore(ticket->status, std::move(cancel));
                // During the wait this object may be destroyed or the user may highlight another
                // card. The pointer is tested first, as the member cannot be read once the object
                // is gone.
                if (self && m_highlightedTicketID == remembered)
                    moveSelection(BoardDirection::Down);
                co_return;
            }
        }
    }
    moveSelection(direction);
}

std::optional<Ticket> BoardHighlight::ticketForKeyboardOpen()
{
    if (!highlightedTicket())
        moveSelection(BoardDirection::Down);
    return highlightedTicket();
}

// --- change marks ---------------------------------------------------------------

// The marks the user has seen go; while the window was not active they add
// up, the strongest kind of each card kept.
void BoardHighlight::markChanges(const QList<BoardChanges::TicketChange> &changes)
{
    QHash<qint64, BoardChanges::Kind> marks;
    if (!m_marksSeen) {
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
            if (m_content.ticketByID(it.key()))
                marks.insert(it.key(), it.value());
        }
    }
    for (const BoardChanges::TicketChange &change : changes) {
        const auto held = marks.constFind(change.ticketID);
        marks.insert(
            change.ticketID, held == marks.cend() ? change.kind : BoardChanges::stronger(*held, change.kind));
    }
    // Decides what the next call keeps. If card 5 is marked while the window is inactive and card
    // 8 after it, both show; had the window been active at the first, only 8 would.
    m_marksSeen = m_windowActive;
    setMarks(std::move(marks));
    // The highlight itself did not change here, so setHighlightedTicketAndColumn() does not start
    // the wait for a new mark.
    if (m_highlightedTicketID && m_marks.contains(*m_highlightedTicketID))
        m_markSeenTimer.start();
}

void BoardHighlight::setMarks(QHash<qint64, BoardChanges::Kind> marks)
{
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    m_content.showMarks(m_marks);
}

void BoardHighlight::clearMark(qint64 ticketID)
{
    if (!m_marks.contains(ticketID))
        return;
    // Edited as a copy, because setMarks() compares with m_marks: a change made in place would
    // look like no change and the cards would not be told.
    QHash<qint64, BoardChanges::Kind> marks = m_marks;
    marks.remove(ticketID);
    setMarks(std::move(marks));
}

void BoardHighlight::setWindowActive(bool active)
{
    if (m_windowActive == active)
        return;
    m_windowActive = active;
    // The marks stay visible and go with the next markChanges(). Leaving the window does not reset
    // this, so marks already seen are not carried over.
    if (active)
        m_marksSeen = true;
    Q_EMIT windowActiveChanged();
}
