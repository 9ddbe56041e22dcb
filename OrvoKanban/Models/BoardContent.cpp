/*
 * Holds the board's data and filters and derives from them what the views draw. Setters whose
 * field bears on the columns, the total or the current member end in syncColumns(), which
 * recomputes all three; search and assignee only store and signal. A Batch holds that step back
 * until several fields are in place. New tickets go first to the index, then to the highlight
 * through ticketsAssigned(), then to the cards of each column, and last to the column list.
 */
#include "BoardContent.h"

#include "BoardClock.h"
#include "BoardColumnsModel.h"
#include "ColumnSelection.h"
#include "ColumnTicketsModel.h"
#include "MemberListModel.h"
#include "ReleaseOnWorker.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace {

const QString done = QStringLiteral("done");

} // namespace

BoardContent::BoardContent(bool hideDone, QObject *parent)
    : QObject(parent),
      m_columns(new BoardColumnsModel(this)),
      m_members(new MemberListModel(this)),
      m_hideDone(hideDone),
      m_clock(new BoardClock(this))
{
}

BoardContent::~BoardContent() = default;

// --- filters ------------------------------------------------------------------

void BoardContent::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
}

void BoardContent::setHideDone(bool hideDone)
{
    // Declared first, so it is destroyed last: setLoadingColumns(), setTickets() and setPages()
    // each ask for a sync, and without the batch the columns would be published between those
    // steps.
    const Batch batch(this);
    const bool changed = m_hideDone != hideDone;
    m_hideDone = hideDone;
    // The running loads asked for the other choice: they go before the board changes.
    Q_EMIT hideDoneAssigned();
    setLoadingColumns({});
    // Only switching on edits the board. Switching off brings no done tickets back; they return
    // when setTickets() is next given them.
    if (hideDone) {
        QList<Ticket> kept;
        kept.reserve(m_tickets.size());
        std::copy_if(m_tickets.cbegin(), m_tickets.cend(), std::back_inserter(kept),
            [](const Ticket &t) { return t.status != done; });
        setTickets(std::move(kept));
        if (m_pages.contains(done)) {
            QMap<QString, Pagination> pages = m_pages;
            pages.remove(done);
            setPages(std::move(pages));
        }
    }
    if (changed)
        Q_EMIT hideDoneChanged();
    // Still needed with the setters above: when hiding is switched off and no column was loading,
    // none of them asks for a sync, yet the done column has to appear.
    syncColumns();
}

void BoardContent::setAssignee(std::optional<qint64> assignee)
{
    if (m_assignee == assignee)
        return;
    m_assignee = assignee;
    Q_EMIT assigneeChanged();
}

void BoardContent::toggleMyTickets()
{
    const std::optional<Member> member = currentMember();
    if (!member)
        return;
    // An empty filter equals no id. For a member with id 7, a filter that is empty or 12 becomes
    // 7, and 7 becomes empty.
    setAssignee(m_assignee == member->userId ? std::nullopt : std::optional<qint64>(member->userId));
}

void BoardContent::setSignedInEmail(std::optional<QString> email)
{
    if (m_signedInEmail == email)
        return;
    m_signedInEmail = std::move(email);
    Q_EMIT signedInEmailChanged();
    syncColumns();
}

// --- content ------------------------------------------------------------------

void BoardContent::setBacklog(std::optional<Backlog> backlog)
{
    const bool changed = m_backlog != backlog;
    m_backlog = std::move(backlog);
    // The member list is also the index of names: one pass over a large organisation.
    if (m_members->setMembers(m_backlog ? m_backlog->members : QList<Member>())) {
        // Cards whose ticket carries no assignee name take it from the member list, see name(), so
        // they have to read it again.
        for (ColumnTicketsModel *model : std::as_const(m_columnTickets))
            model->refreshNames();
    }
    if (changed)
        Q_EMIT backlogChanged();
    syncColumns();
}

void BoardContent::setTickets(QList<Ticket> tickets, std::optional<TicketIndex> index)
{
    const bool changed = m_tickets != tickets;
    m_tickets = std::move(tickets);
    // The index is made from m_tickets, so the list has to be in place first. An index passed in
    // must belong to exactly this list, since ticketByID() uses its rows as positions without
    // checking the id.
    TicketIndex made = index ? std::move(*index) : TicketIndex::of(m_tickets);
    m_ticketRowByID = std::move(made.rowByID);
    // The replaced grouping goes last, on a worker.
    releaseOnWorker(std::exchange(m_ticketsByStatus, std::move(made.byStatus)));

    // The highlight follows first, so the columns draw it where it now is.
    Q_EMIT ticketsAssigned();

    // Cards are replaced at once, even inside a Batch; only the column list waits. A status that
    // lost its last ticket gets an empty list from value(), which clears its cards.
    for (auto it = m_columnTickets.begin(); it != m_columnTickets.end(); ++it)
        it.value()->setTickets(m_ticketsByStatus.value(it.key()));

    if (changed)
        Q_EMIT ticketsChanged();
    syncColumns();
}

// The pointer leads into m_tickets and holds only until the tickets are next assigned; copy the
// ticket to keep it longer.
const Ticket *BoardContent::ticketByID(qint64 id) const
{
    const auto it = m_ticketRowByID.constFind(id);
    return it == m_ticketRowByID.cend() ? nullptr : &m_tickets.at(*it);
}

void BoardContent::setPages(QMap<QString, Pagination> pages)
{
    if (m_pages == pages)
        return;
    m_pages = std::move(pages);
    Q_EMIT pagesChanged();
    syncColumns();
}

void BoardContent::setLoadingColumns(QSet<QString> keys)
{
    if (m_loadingColumns == keys)
        return;
    m_loadingColumns = std::move(keys);
    Q_EMIT loadingColumnsChanged();
    syncColumns();
}

void BoardContent::showMarks(const QHash<qint64, BoardChanges::Kind> &marks)
{
    // Kept here as well, so that a column model made later can start with the current marks.
    m_marks = marks;
    for (ColumnTicketsModel *model : std::as_const(m_columnTickets))
        model->setMarks(m_marks);
}

// --- derived ------------------------------------------------------------------

QList<BoardStatus> BoardContent::statuses() const
{
    if (!m_backlog)
        return {};
    QList<BoardStatus> shown;
    for (const BoardStatus &status : m_backlog->ticketStatuses) {
        if (!(m_hideDone && status.key == done))
            shown.append(status);
    }
    // Stable, so statuses with equal positions keep the backlog's order: A at 2, B at 1 and C at 1
    // give B, C, A.
    std::stable_sort(shown.begin(), shown.end(),
        [](const BoardStatus &a, const BoardStatus &b) { return a.position < b.position; });
    return shown;
}

qint64 BoardContent::total() const
{
    qint64 sum = 0;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        // Paging of the done column may be set again while it is hidden, so it is skipped here
        // too. With 40 tickets in one column and 100 done, the total is 40 while done is hidden
        // and 140 otherwise.
        if (!(m_hideDone && it.key() == done))
            sum += it.value().totalCount;
    }
    return sum;
}

std::optional<Member> BoardContent::currentMember() const
{
    if (!m_backlog || !m_signedInEmail)
        return std::nullopt;
    for (const Member &member : m_backlog->members) {
        // Members without an address are passed over, and the first match wins.
        if (member.userEmail && member.userEmail->compare(*m_signedInEmail, Qt::CaseInsensitive) == 0)
            return member;
    }
    return std::nullopt;
}

QString BoardContent::name(const Ticket &ticket) const
{
    if (ticket.assigneeName)
        return *ticket.assigneeName;
    // An id that the member list does not know falls through and reads as unassigned too.
    if (ticket.assigneeId) {
        if (const Member *member = m_members->member(*ticket.assigneeId))
            return member->userName;
    }
    //: The assignee of a ticket assigned to nobody.
    return QCoreApplication::translate("BoardModel", "Unassigned");
}

// --- columns ------------------------------------------------------------------

int BoardContent::columnIndex(const QString &key) const
{
    const QList<BoardColumnsModel::Column> &columns = m_columns->columnList();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).status.key == key)
            return int(i);
    }
    return -1;
}

ColumnSelection *BoardContent::selection(const QString &key)
{
    // An unknown key gets a null entry, and the reference lets the new object fill that same
    // entry.
    ColumnSelection *&selection = m_columnSelections[key];
    if (!selection)
        selection = new ColumnSelection(this);
    return selection;
}

ColumnTicketsModel *BoardContent::columnTickets(const QString &key)
{
    ColumnTicketsModel *&model = m_columnTickets[key];
    if (!model) {
        model = new ColumnTicketsModel([this](const Ticket &t) { return name(t); }, this, m_clock);
        // setTickets() and showMarks() reach only the models that exist when they run, so a new
        // one has to be given the current cards and marks here.
        model->setTickets(m_ticketsByStatus.value(key));
        model->setMarks(m_marks);
    }
    return model;
}

// The column list, the total and the current member follow from several fields;
// each is recomputed here and notifies only when it really changed.
BoardContent::Batch::Batch(BoardContent *content) : m_content(content)
{
    ++m_content->m_batchDepth;
}

BoardContent::Batch::~Batch()
{
    // Batches may nest: leaving the inner of two takes the depth from 2 to 1 and does nothing,
    // leaving the outer takes it to 0 and syncs. The count drops first, or syncColumns() would
    // only postpone itself again.
    if (--m_content->m_batchDepth == 0 && m_content->m_syncPending)
        m_content->syncColumns();
}

void BoardContent::syncColumns()
{
    // Inside a batch the columns follow once, when its last field is in place.
    if (m_batchDepth > 0) {
        m_syncPending = true;
        return;
    }
    m_syncPending = false;
    QList<BoardColumnsModel::Column> columns;
    for (const BoardStatus &status : statuses()) {
        BoardColumnsModel::Column column;
        column.status = status;
        // Without a page the column keeps an empty pagination, which the model shows as a total of
        // 0 with nothing more to load.
        if (const auto it = m_pages.constFind(status.key); it != m_pages.cend())
            column.pagination = *it;
        column.loadedCount = int(m_ticketsByStatus.value(status.key).size());
        column.loadingMore = m_loadingColumns.contains(status.key);
        column.tickets = columnTickets(status.key);
        column.selection = selection(status.key);
        columns.append(std::move(column));
    }
    m_columns->setColumns(columns);

    if (const qint64 sum = total(); sum != m_lastTotal) {
        m_lastTotal = sum;
        Q_EMIT totalChanged();
    }
    const std::optional<Member> member = currentMember();
    // Only the id is compared, so a member whose name alone changed is not announced.
    const std::optional<qint64> memberID = member ? std::optional<qint64>(member->userId) : std::nullopt;
    if (memberID != m_lastCurrentMemberID) {
        // Stored before the signal, so that a slot calling currentMemberID() reads the new id.
        m_lastCurrentMemberID = memberID;
        Q_EMIT currentMemberChanged();
    }
}
