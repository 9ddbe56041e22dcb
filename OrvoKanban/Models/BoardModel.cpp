/*
 * Joins the board's three parts behind the one object the views observe: the content holds what is
 * shown, the highlight moves over it, and the source loads into it. Calls go straight to the part
 * concerned, and the parts' change signals come back through the connections made in the
 * constructor. The parts refer to each other, so they are made in the order content, highlight,
 * source and deleted in reverse. For QML, optional values become QVariants or plain defaults, and
 * the methods ending in In start a load under a view's TaskScope instead of returning a task.
 */
#include "BoardModel.h"

#include "BoardColumnsModel.h"
#include "BoardContent.h"
#include "BoardHighlight.h"
#include "BoardSource.h"
#include "ColumnSelection.h"
#include "ColumnTicketsModel.h"
#include "MemberListModel.h"
#include "Storage/PreferencesStore.h"
#include "TaskScope.h"
#include "TicketDetailModel.h"
#include "TicketNavigation.h"

namespace {

// Swaps only the preferences store and keeps the other standard stores; null keeps the standard
// preferences too.
BoardStores withPreferences(PreferencesStore *preferences)
{
    BoardStores stores = BoardStores::standard();
    if (preferences)
        stores.preferences = preferences;
    return stores;
}

} // namespace

// For callers that replace at most the preferences: it fills in the other stores and leaves all
// the work to the constructor below.
BoardModel::BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
    PersistSettings persistSettings, PreferencesStore *preferences, QObject *parent)
    : BoardModel(std::move(client), hideDone, std::move(settings), std::move(persistSettings),
        withPreferences(preferences), parent)
{
}

// Makes the three parts as children of this object and connects their signals. Nothing is loaded
// by a call from here.
BoardModel::BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
    PersistSettings persistSettings, Stores stores, QObject *parent)
    : QObject(parent)
{
    // Comes first because the other two parts take a reference to it.
    m_content = new BoardContent(hideDone, this);
    // The highlight's "Load more" is the source's, which exists once the
    // highlight does: the source is made with it, right below.
    m_highlight = new BoardHighlight(
        *m_content,
        [this](QString key, CancellationToken cancel) {
            // The lambda reads m_source when it is called, not when it is made. It must not run
            // before the source is assigned below, so the highlight may keep it but not call it
            // while being constructed.
            return m_source->loadMore(std::move(key), std::move(cancel));
        },
        this);
    // Takes the client, settings and stores by move: the parameters are not to be read after this
    // line.
    m_source = new BoardSource(*m_content, *m_highlight, std::move(client), std::move(settings),
        std::move(persistSettings), std::move(stores), this);

    // The views observe this one object: each part's change is its change.
    const auto forward = [this](auto *part, auto partSignal, auto ownSignal) {
        // The class name is needed because this class has a connect of its own, which hides the
        // one of QObject. Connecting signal to signal passes a change on at once, with no slot in
        // between.
        QObject::connect(part, partSignal, this, ownSignal);
    };
    // A signal added to a part reaches the views only once it has a line in this list.
    forward(m_content, &BoardContent::searchChanged, &BoardModel::searchChanged);
    forward(m_content, &BoardContent::hideDoneChanged, &BoardModel::hideDoneChanged);
    forward(m_content, &BoardContent::assigneeChanged, &BoardModel::assigneeChanged);
    forward(m_content, &BoardContent::signedInEmailChanged, &BoardModel::signedInEmailChanged);
    forward(m_content, &BoardContent::backlogChanged, &BoardModel::backlogChanged);
    forward(m_content, &BoardContent::ticketsChanged, &BoardModel::ticketsChanged);
    forward(m_content, &BoardContent::pagesChanged, &BoardModel::pagesChanged);
    forward(m_content, &BoardContent::loadingColumnsChanged, &BoardModel::loadingColumnsChanged);
    forward(m_content, &BoardContent::totalChanged, &BoardModel::totalChanged);
    forward(m_content, &BoardContent::currentMemberChanged, &BoardModel::currentMemberChanged);
    // The ticket and its column change by separate signals, so a view that uses both must listen
    // to both.
    forward(
        m_highlight, &BoardHighlight::highlightedTicketIDChanged, &BoardModel::highlightedTicketIDChanged);
    forward(
        m_highlight, &BoardHighlight::highlightedColumnKeyChanged, &BoardModel::highlightedColumnKeyChanged);
    forward(m_highlight, &BoardHighlight::windowActiveChanged, &BoardModel::windowActiveChanged);
    forward(m_highlight, &BoardHighlight::openTicketRequested, &BoardModel::openTicketRequested);
    // The source's state, such as loading and error, is announced in the same way, so the setters
    // and loads in this class emit nothing themselves.
    forward(m_source, &BoardSource::settingsChanged, &BoardModel::settingsChanged);
    forward(m_source, &BoardSource::clientChanged, &BoardModel::clientChanged);
    forward(m_source, &BoardSource::loadingChanged, &BoardModel::loadingChanged);
    forward(
        m_source, &BoardSource::refreshingAutomaticallyChanged, &BoardModel::refreshingAutomaticallyChanged);
    forward(m_source, &BoardSource::errorChanged, &BoardModel::errorChanged);
    forward(m_source, &BoardSource::lastUpdatedChanged, &BoardModel::lastUpdatedChanged);
    forward(m_source, &BoardSource::needsConnectionChanged, &BoardModel::needsConnectionChanged);
    forward(m_source, &BoardSource::savedBoardChanged, &BoardModel::savedBoardChanged);
}

BoardModel::~BoardModel()
{
    // The loads refer to the other two parts, the highlight to the content:
    // each goes before what it refers to.
    delete m_source;
    // Left to QObject, the children would go in the order they were added, with the content first
    // and the other two still referring to it. Deleting a child here also takes it off its
    // parent's list, so it is not deleted twice.
    delete m_highlight;
    delete m_content;
}

// --- operations -----------------------------------------------------------------

void BoardModel::connect(const std::optional<QString> &session)
{
    // Hides QObject::connect within this class, so signal connections made here have to name
    // QObject.
    m_source->connect(session);
}

void BoardModel::disconnect()
{
    m_source->disconnect();
}

QCoro::Task<> BoardModel::refresh(bool automatically, CancellationToken cancel)
{
    // This is no coroutine itself: it hands back the source's own task, so awaiting it waits for
    // the load and sees its outcome directly. The other methods that return a task do the same.
    return m_source->refresh(automatically, std::move(cancel));
}

QCoro::Task<> BoardModel::loadMore(QString key, CancellationToken cancel)
{
    // The highlight's callback ends in the same call, so a page asked for by button or by keyboard
    // takes one path.
    return m_source->loadMore(std::move(key), std::move(cancel));
}

QCoro::Task<> BoardModel::selectBacklog(qint64 id, CancellationToken cancel)
{
    return m_source->selectBacklog(id, std::move(cancel));
}

QCoro::Task<> BoardModel::loadBacklogs(CancellationToken cancel)
{
    return m_source->loadBacklogs(std::move(cancel));
}

QCoro::Task<> BoardModel::autoReload(AutoReloadInterval interval, CancellationToken cancel, Sleep sleep)
{
    // The caller can supply the waiting as well as the interval, so the loop need not depend on
    // real time.
    return m_source->autoReload(interval, std::move(cancel), std::move(sleep));
}

QCoro::Task<Ticket> BoardModel::detail(Ticket ticket, CancellationToken cancel)
{
    // The ticket goes in by value, as a task can still run after the caller's own copy is gone.
    return m_source->detail(std::move(ticket), std::move(cancel));
}

std::unique_ptr<TicketDetailModel> BoardModel::makeDetailModel(const Ticket &ticket)
{
    // The caller owns the model it gets; this object keeps no pointer to it.
    return m_source->makeDetailModel(ticket);
}

void BoardModel::toggleMyTickets()
{
    m_content->toggleMyTickets();
}

ColumnSelection *BoardModel::selection(const QString &key)
{
    return m_content->selection(key);
}

void BoardModel::moveSelection(BoardDirection direction)
{
    m_highlight->moveSelection(direction);
}

QCoro::Task<> BoardModel::navigate(BoardDirection direction, CancellationToken cancel)
{
    // Can reach the source too: moving Down past the last loaded card runs the callback set in the
    // constructor, with this cancellation token.
    return m_highlight->navigate(direction, std::move(cancel));
}

std::optional<Ticket> BoardModel::ticketForKeyboardOpen()
{
    return m_highlight->ticketForKeyboardOpen();
}

// --- tasks of QML views ---------------------------------------------------------

void BoardModel::refreshIn(TaskScope *scope)
{
    // The task is dropped on purpose. A QCoro task starts when it is called and runs on without
    // its handle, so the scope's token is the means left to stop it. The false marks a refresh the
    // user asked for.
    m_source->refresh(false, TaskScope::tokenOf(scope));
}

void BoardModel::loadMoreIn(const QString &key, TaskScope *scope)
{
    m_source->loadMore(key, TaskScope::tokenOf(scope));
}

void BoardModel::navigateIn(BoardDirection direction, TaskScope *scope)
{
    // Returns as soon as the move first has to wait for a page, so the highlight may not have
    // moved yet when the view goes on.
    m_highlight->navigate(direction, TaskScope::tokenOf(scope));
}

void BoardModel::selectBacklogIn(qint64 id, TaskScope *scope)
{
    m_source->selectBacklog(id, TaskScope::tokenOf(scope));
}

void BoardModel::loadBacklogsIn(TaskScope *scope)
{
    m_source->loadBacklogs(TaskScope::tokenOf(scope));
}

void BoardModel::autoReloadIn(int seconds, TaskScope *scope)
{
    // A number of seconds that is not one of the known intervals counts as Off, so a bad value
    // from a view stops short of choosing an interval of its own.
    m_source->autoReload(AutoReloadInterval::fromRawValue(seconds).value_or(AutoReloadInterval::Off),
        TaskScope::tokenOf(scope));
}

// An invalid QVariant reaches QML as undefined, which tells "no card" from any id, 0 included.
QVariant BoardModel::keyboardOpenTicketID()
{
    const std::optional<Ticket> ticket = m_highlight->ticketForKeyboardOpen();
    return ticket ? QVariant(ticket->id) : QVariant();
}

QVariantMap BoardModel::settingsDraft() const
{
    return m_source->settingsDraft();
}

QString BoardModel::connectWithDraft(const QVariantMap &draft, const QString &session)
{
    return m_source->connectWithDraft(draft, session);
}

ColumnTicketsModel *BoardModel::columnTickets(const QString &key)
{
    return m_content->columnTickets(key);
}

int BoardModel::columnIndex(const QString &key) const
{
    return m_content->columnIndex(key);
}

// Gives null when the ticket is not among the board's, so callers must check. The result belongs
// to the parent passed in, not to this model, yet it works through the source and must not be used
// after the model is gone.
TicketNavigation *BoardModel::makeNavigation(qint64 ticketID, QObject *parent)
{
    const Ticket *ticket = m_content->ticketByID(ticketID);
    if (!ticket)
        return nullptr;
    return new TicketNavigation(*ticket, m_source, parent);
}

// An id that is not on the board gives an empty string, so a view can ask without checking first.
QString BoardModel::ticketKey(qint64 id) const
{
    const Ticket *ticket = m_content->ticketByID(id);
    return ticket ? ticket->issueKey : QString();
}

QString BoardModel::ticketTitle(qint64 id) const
{
    const Ticket *ticket = m_content->ticketByID(id);
    return ticket ? ticket->title : QString();
}

void BoardModel::clearMark(qint64 ticketID)
{
    m_highlight->clearMark(ticketID);
}

// --- properties -----------------------------------------------------------------

QString BoardModel::search() const
{
    return m_content->search();
}

void BoardModel::setSearch(const QString &search)
{
    m_content->setSearch(search);
}

bool BoardModel::hideDone() const
{
    return m_content->hideDone();
}

void BoardModel::setHideDone(bool hideDone)
{
    m_content->setHideDone(hideDone);
}

// None becomes an invalid QVariant, which the setter below reads back as none.
QVariant BoardModel::assigneeValue() const
{
    const std::optional<qint64> assignee = m_content->assignee();
    return assignee ? QVariant(*assignee) : QVariant();
}

void BoardModel::setAssigneeValue(const QVariant &value)
{
    // Both undefined and null from QML clear the filter, while 42 sets it to member 42. A valid
    // value has to hold a number, since toLongLong turns other text into 0 and not into none.
    m_content->setAssignee(
        value.isValid() && !value.isNull() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
}

QVariant BoardModel::highlightedTicketIDValue() const
{
    const std::optional<qint64> id = m_highlight->highlightedTicketID();
    return id ? QVariant(*id) : QVariant();
}

void BoardModel::setHighlightedTicketIDValue(const QVariant &value)
{
    // Reads undefined and null as none, as the assignee does. Only the ticket can be set from
    // here: the highlight works out the column from it.
    m_highlight->setHighlightedTicketAndColumn(
        value.isValid() && !value.isNull() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
}

// Empty when no card is highlighted, since a QString cannot carry "none" to the view.
QString BoardModel::highlightedColumnKeyValue() const
{
    return m_highlight->highlightedColumnKey().value_or(QString());
}

QString BoardModel::signedInEmailValue() const
{
    return m_content->signedInEmail().value_or(QString());
}

QString BoardModel::backlogName() const
{
    return m_content->backlog() ? m_content->backlog()->name : QString();
}

// Gives 0 when no backlog is chosen; hasBacklog answers that question without relying on the
// number.
qint64 BoardModel::backlogID() const
{
    return m_content->backlog() ? m_content->backlog()->id : 0;
}

bool BoardModel::hasBacklog() const
{
    return m_content->backlog().has_value();
}

bool BoardModel::loading() const
{
    return m_source->loading();
}

bool BoardModel::refreshingAutomatically() const
{
    return m_source->refreshingAutomatically();
}

QStringList BoardModel::loadingColumnList() const
{
    // A QSet has no fixed order, so the keys are copied and sorted: the same set always gives the
    // same list, and a view that compares lists sees no false change.
    const QSet<QString> &loading = m_content->loadingColumns();
    QStringList keys(loading.cbegin(), loading.cend());
    keys.sort();
    return keys;
}

QString BoardModel::error() const
{
    return m_source->error();
}

void BoardModel::setError(const QString &error)
{
    // The text is kept by the source, which also reports load errors through it; a view can
    // therefore clear a load's error by setting an empty string.
    m_source->setError(error);
}

QDateTime BoardModel::lastUpdated() const
{
    return m_source->lastUpdated();
}

bool BoardModel::showingSavedBoard() const
{
    return m_source->showingSavedBoard();
}

QDateTime BoardModel::savedBoardTime() const
{
    return m_source->savedBoardTime();
}

bool BoardModel::filteredOffline() const
{
    return m_source->filteredOffline();
}

bool BoardModel::needsConnection() const
{
    return m_source->needsConnection();
}

bool BoardModel::isConnected() const
{
    return m_source->isConnected();
}

qint64 BoardModel::total() const
{
    return m_content->total();
}

// Invalid until the content knows the current member, so a view can tell that from a real id.
QVariant BoardModel::currentMemberIDValue() const
{
    const std::optional<qint64> id = m_content->currentMemberID();
    return id ? QVariant(*id) : QVariant();
}

MemberListModel *BoardModel::members() const
{
    return m_content->members();
}

qint64 BoardModel::ticketCount() const
{
    // Counts the tickets held now. The total is a separate value of the content, so the two can
    // differ while a column has pages left to load.
    return m_content->tickets().size();
}

qint64 BoardModel::settingsBacklogID() const
{
    // Comes from the connection settings, whereas backlogID is that of the backlog in the content;
    // the two are kept apart and need not agree at each moment.
    return m_source->settings().backlogID;
}

BoardColumnsModel *BoardModel::columns() const
{
    return m_content->columns();
}

BacklogDirectory *BoardModel::backlogDirectory() const
{
    return m_source->backlogDirectory();
}

bool BoardModel::windowActive() const
{
    return m_highlight->windowActive();
}

void BoardModel::setWindowActive(bool active)
{
    // The window has to report its state through here, as nothing in this class watches it. The
    // highlight uses it to decide when change marks count as seen.
    m_highlight->setWindowActive(active);
}
