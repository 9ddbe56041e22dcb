#include "BoardModel.h"

#include "BacklogDirectory.h"
#include "Board/BoardMerge.h"
#include "Board/BoardNavigation.h"
#include "BoardColumnsModel.h"
#include "Client/KanbanError.h"
#include "Client/TransportError.h"
#include "Errors/DisplayableError.h"
#include "Files/FileError.h"
#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "MemberListModel.h"
#include "SQLiteTicketCache/SQLiteTicketCache.h"
#include "SavedBoards/SavedBoardFilter.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/AppFolders.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"
#include "TaskScope.h"
#include "TicketDetailModel.h"
#include "TicketNavigation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

namespace {

const QString done = QStringLiteral("done");

// A saved board that cannot be read is as good as none: the service decides.
QCoro::Task<std::optional<SavedBoard>> readSaved(std::shared_ptr<SavedBoardStore> store, SavedBoardKey key)
{
    try {
        co_return co_await store->read(std::move(key));
    } catch (const std::exception &error) {
        qCDebug(lcCache, "saved board unreadable: %s", qUtf8Printable(messageOf(error)));
        co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Saving runs on its own; a failed save only means the next start shows less.
QCoro::Task<> saveDetached(std::shared_ptr<SavedBoardStore> store, SavedBoard board, SavedBoardKey key)
{
    try {
        co_await store->write(std::move(board), std::move(key));
    } catch (const std::exception &error) {
        qCDebug(lcCache, "board not saved: %s", qUtf8Printable(messageOf(error)));
    } catch (...) {
    }
}

QCoro::Task<> forgetDetached(std::shared_ptr<SavedBoardStore> store, QString digest, bool owner)
{
    try {
        if (owner)
            co_await store->forgetOwner(std::move(digest));
        else
            co_await store->forgetHost(std::move(digest));
    } catch (...) {
    }
}

// The last reference to a replaced board goes on a worker: freeing 20,000
// tickets and their texts is a few milliseconds the GUI thread need not spend.
// The value is moved, never copied, so the worker's is the last reference;
// a serial queue hands it over under a lock ThreadSanitizer can see.
template<typename Value> void releaseOnWorker(Value value)
{
    auto job = [held = std::move(value)]() mutable { Value gone = std::move(held); };
    // Not awaited: the task ends by itself once the job has run.
    auto releasing = SerialQueue::perform(SerialQueue::make(), std::move(job));
}

BoardModel::Stores withPreferences(PreferencesStore *preferences)
{
    BoardModel::Stores stores = BoardModel::Stores::standard();
    if (preferences)
        stores.preferences = preferences;
    return stores;
}

} // namespace

BoardModel::Stores BoardModel::Stores::standard()
{
    Stores stores { CredentialStore(AppFolders::applicationSupport()), &PreferencesStore::standard(), {} };
    // Without a data folder (no home at all) the detail works without offline copies.
    if (!QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty())
        stores.ticketCacheFile = AppFolders::applicationSupport() + u'/' + SQLiteTicketCache::fileName;
    return stores;
}

BoardModel::BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
    PersistSettings persistSettings, PreferencesStore *preferences, QObject *parent)
    : BoardModel(std::move(client), hideDone, std::move(settings), std::move(persistSettings),
        withPreferences(preferences), parent)
{
}

BoardModel::BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
    PersistSettings persistSettings, Stores stores, QObject *parent)
    : QObject(parent),
      m_stores(std::move(stores)),
      m_settings(std::move(settings)),
      m_persistSettings(persistSettings
              ? std::move(persistSettings)
              : PersistSettings([preferences = m_stores.preferences](
                                    const ConnectionSettings &s) { s.save(*preferences); })),
      m_backlogDirectory(new BacklogDirectory(*m_stores.preferences, this)),
      m_columns(new BoardColumnsModel(this)),
      m_members(new MemberListModel(this)),
      m_hideDone(hideDone),
      m_client(std::move(client))
{
    m_markSeenTimer.setSingleShot(true);
    m_markSeenTimer.setInterval(markSeenDelay);
    QObject::connect(&m_markSeenTimer, &QTimer::timeout, this, [this] {
        if (m_highlightedTicketID)
            clearMark(*m_highlightedTicketID);
    });
}

BoardModel::~BoardModel() = default;

// --- connection ---------------------------------------------------------------

void BoardModel::setSettings(const ConnectionSettings &settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void BoardModel::connect(const std::optional<QString> &session)
{
    const OrvoConfiguration configuration = m_settings.configuration();
    const QString host = configuration.apiURL().host();
    const CredentialStore &store = m_stores.credentials;
    const QString text = session ? *session : store.read(host);
    const SessionCredential credential = SessionCredential::parse(text);
    if (credential.isExpiredNow())
        throw KanbanError::expiredSession();
    // A session the user gave is this run's session even when it cannot be kept:
    // failing here would sign in with the stored one, older, and blame its expiry.
    QString storageFailure;
    if (session) {
        try {
            store.save(*session, host);
        } catch (const FileError &error) {
            storageFailure = error.errorDescription();
        }
    }

    m_backlogDirectory->reset();
    if (m_client)
        renewGeneration();
    setClient(OrvoClient(configuration, credential));
    setSignedInEmail(credential.uid());
    m_persistSettings(m_settings);
    setNeedsConnection(false);
    m_connectionNotice = storageFailure;
    showError(storageFailure, ErrorSource::Other);
}

void BoardModel::refuseSession(const QString &reason)
{
    m_connectionNotice.clear();
    showError(reason, ErrorSource::Other);
    setNeedsConnection(true);
}

void BoardModel::disconnect()
{
    const ColumnSyncBatch batch(this);
    m_connectionNotice.clear();
    renewGeneration();
    forgetSavedBoards();
    const QUrl apiURL(m_settings.apiURL);
    if (apiURL.isValid() && !apiURL.host().isEmpty())
        m_stores.credentials.remove(apiURL.host());
    setClient(std::nullopt);
    m_backlogDirectory->reset();
    setSignedInEmail(std::nullopt);
    setLoading(false);
    setRefreshingAutomatically(false);
    setLoadingColumns({});
    setBacklog(std::nullopt);
    setTickets({});
    setPages({});
    setMarks({});
    setLastUpdated({});
    setSavedBoardTime({});
    setNeedsConnection(true);
}

// --- loading ------------------------------------------------------------------

QCoro::Task<> BoardModel::refresh(bool automatically, CancellationToken cancel)
{
    const QPointer<BoardModel> self(this);
    const BoardFilters requested = filters();
    const QUuid token = renewGeneration();
    qCDebug(lcBoard, automatically ? "automatic refresh" : "refresh");
    setLoading(true);
    setRefreshingAutomatically(automatically);
    setLoadingColumns({});
    // What went wrong while connecting stays in view through the first load.
    showError(std::exchange(m_connectionNotice, {}), ErrorSource::Other);

    std::exception_ptr failure;
    try {
        if (!m_client)
            connect();
        // An empty board (start-up, another backlog) shows its saved copy
        // while the service is asked; both run at once.
        std::optional<QCoro::Task<std::optional<SavedBoard>>> saved;
        const SavedBoardKey key = savedBoardKey(requested);
        if (!m_backlog && m_savedBoards)
            saved.emplace(readSaved(m_savedBoards, key));
        QCoro::Task<FetchedBoard> fetching = fetchBoard(self, *m_client, automatically, cancel);
        if (saved) {
            const std::optional<SavedBoard> board = co_await std::move(*saved);
            if (!self)
                co_return;
            // Also when the answer is already in: the live board then follows
            // within the same turn of the event loop, before anything is drawn.
            if (board && m_generation == token && !m_backlog && filters() == requested
                && !cancel.isCancelled())
                showSavedBoard(*board, requested, key.digest);
        }
        FetchedBoard fetched = co_await std::move(fetching);
        if (!self)
            co_return;
        if (cancel.isCancelled())
            throw QuietStop {};
        // The service took the session: whatever refused it before, it is good
        // again, and the auto reload goes on.
        if (m_generation == token)
            setNeedsConnection(false);
        if (m_generation == token && filters() == requested) {
            QElapsedTimer applying;
            applying.start();
            const bool changed = applyFetched(fetched, requested);
            qCDebug(lcBoard, "board of %lld tickets in %lld columns applied in %lld ms%s",
                qint64(fetched.tickets.size()), qint64(m_columns->rowCount()), applying.elapsed(),
                changed ? "" : ", unchanged");
            saveShownBoard(changed);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        reportFailure(failure, token, cancel, ErrorSource::Refresh);
        // Out of reach with other filters than the board shown: the saved
        // board answers them instead, so searching goes on working offline.
        if (m_savedBoards && m_backlog && m_generation == token && !cancel.isCancelled()
            && filters() == requested && requested != appliedFilters()) {
            co_await filterSavedBoard(requested, token, cancel);
            if (!self)
                co_return;
        }
    }
    if (m_generation == token) {
        setLoading(false);
        setRefreshingAutomatically(false);
    }
}

// The board saved with exactly these filters when there is one; else the
// unfiltered one, filtered here.
QCoro::Task<> BoardModel::filterSavedBoard(BoardFilters requested, QUuid token, CancellationToken cancel)
{
    const QPointer<BoardModel> self(this);
    const auto stillWanted = [&] {
        return self && m_generation == token && !cancel.isCancelled() && filters() == requested && m_backlog;
    };
    const SavedBoardKey exact = savedBoardKey(requested);
    if (const std::optional<SavedBoard> board = co_await readSaved(m_savedBoards, exact)) {
        if (stillWanted())
            showSavedBoard(*board, requested, exact.digest);
        co_return;
    }
    if (!stillWanted())
        co_return;
    // With done hidden, the board that showed it serves as well.
    std::optional<SavedBoard> whole
        = co_await readSaved(m_savedBoards, savedBoardKey({ {}, {}, requested.hideDone }));
    if (!whole && stillWanted() && requested.hideDone)
        whole = co_await readSaved(m_savedBoards, savedBoardKey({ {}, {}, false }));
    if (whole && stillWanted())
        showSavedBoard(SavedBoardFilter::filtered(*whole, requested), requested, {}, true);
}

bool BoardModel::applyFetched(const FetchedBoard &fetched, const BoardFilters &requested)
{
    const ColumnSyncBatch batch(this);
    // Only a board of the same backlog and filters is compared: what another
    // backlog or filter brings is the user's doing, not news. A board filtered
    // here while offline is only close to what the service would have sent.
    const bool compares = m_backlog && m_backlog->id == fetched.answer.customData.selectedBacklog.id
        && requested == appliedFilters() && !m_filteredOffline;
    QList<Ticket> before = m_tickets;
    const QMap<QString, Pagination> beforePages = m_pages;
    bool changed = false;
    if (m_backlog != fetched.answer.customData.selectedBacklog) {
        std::optional<Backlog> replaced = m_backlog;
        setBacklog(fetched.answer.customData.selectedBacklog);
        releaseOnWorker(std::move(replaced));
        changed = true;
    }
    if (m_tickets != fetched.tickets) {
        setTickets(fetched.tickets, fetched.index);
        changed = true;
    }
    if (m_pages != fetched.pages) {
        setPages(fetched.pages);
        changed = true;
    }
    setLastUpdated(QDateTime::currentDateTime());
    setSavedBoardTime({});
    if (requested != appliedFilters())
        changed = true;
    m_appliedSearch = requested.search;
    m_appliedAssignee = requested.assignee;
    m_appliedHideDone = requested.hideDone;
    if (compares) {
        const QList<BoardChanges::TicketChange> changes = before.constData() == m_tickets.constData()
            ? QList<BoardChanges::TicketChange>()
            : BoardChanges::diff(before, beforePages, m_tickets);
        markChanges(changes);
        if (!changes.isEmpty())
            Q_EMIT boardChangesFound(changes);
    }
    releaseOnWorker(std::move(before));
    return changed;
}

// The marks the user has seen go; while the window was not active they add
// up, the strongest kind of each card kept.
void BoardModel::markChanges(const QList<BoardChanges::TicketChange> &changes)
{
    QHash<qint64, BoardChanges::Kind> marks;
    if (!m_marksSeen) {
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
            if (m_ticketRowByID.contains(it.key()))
                marks.insert(it.key(), it.value());
        }
    }
    for (const BoardChanges::TicketChange &change : changes) {
        const auto held = marks.constFind(change.ticketID);
        marks.insert(
            change.ticketID, held == marks.cend() ? change.kind : BoardChanges::stronger(*held, change.kind));
    }
    m_marksSeen = m_windowActive;
    setMarks(std::move(marks));
    if (m_highlightedTicketID && m_marks.contains(*m_highlightedTicketID))
        m_markSeenTimer.start();
}

void BoardModel::setMarks(QHash<qint64, BoardChanges::Kind> marks)
{
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    for (ColumnTicketsModel *model : std::as_const(m_columnTickets))
        model->setMarks(m_marks);
}

void BoardModel::clearMark(qint64 ticketID)
{
    if (!m_marks.contains(ticketID))
        return;
    QHash<qint64, BoardChanges::Kind> marks = m_marks;
    marks.remove(ticketID);
    setMarks(std::move(marks));
}

void BoardModel::setWindowActive(bool active)
{
    if (m_windowActive == active)
        return;
    m_windowActive = active;
    if (active)
        m_marksSeen = true;
    Q_EMIT windowActiveChanged();
}

// --- saved boards ---------------------------------------------------------------

void BoardModel::setSavedBoardStore(std::shared_ptr<SavedBoardStore> store)
{
    m_savedBoards = std::move(store);
    m_savedDigest.clear();
}

SavedBoardKey BoardModel::savedBoardKey(const BoardFilters &filters) const
{
    return SavedBoardKey(
        QUrl(m_settings.apiURL), m_signedInEmail.value_or(QString()), m_settings.backlogID, filters);
}

// Shown as a refresh would show it, so that the live board that follows
// replaces it row by row; the filters count as applied, so "Load more" and
// the auto reload continue from it.
void BoardModel::showSavedBoard(
    const SavedBoard &board, const BoardFilters &filters, const QString &digest, bool filtered)
{
    const ColumnSyncBatch batch(this);
    if (m_backlog != board.backlog)
        setBacklog(board.backlog);
    if (m_tickets != board.tickets)
        setTickets(board.tickets);
    if (m_pages != board.pages)
        setPages(board.pages);
    m_appliedSearch = filters.search;
    m_appliedAssignee = filters.assignee;
    m_appliedHideDone = filters.hideDone;
    m_savedDigest = digest;
    // A saved board always shows when it was saved, even a clock's epoch.
    setSavedBoardTime(board.savedAt.isValid() ? board.savedAt : QDateTime::fromMSecsSinceEpoch(0), filtered);
}

void BoardModel::saveShownBoard(bool changed)
{
    if (!m_savedBoards || !m_backlog)
        return;
    SavedBoardKey key = savedBoardKey(appliedFilters());
    // An unchanged board already saved under its key is not written again.
    if (!changed && key.digest == m_savedDigest)
        return;
    m_savedDigest = key.digest;
    saveDetached(m_savedBoards,
        SavedBoard { *m_backlog, m_tickets, m_pages, QDateTime::currentDateTimeUtc() }, std::move(key));
}

// The boards of the account whose session is forgotten; when no account is
// known, every board of that host.
void BoardModel::forgetSavedBoards()
{
    m_savedDigest.clear();
    const QUrl apiURL(m_settings.apiURL);
    if (!m_savedBoards || !apiURL.isValid() || apiURL.host().isEmpty())
        return;
    const QString host = apiURL.host();
    std::optional<QString> account;
    if (m_client)
        account = m_signedInEmail.value_or(QString());
    else {
        try {
            account = SessionCredential::parse(m_stores.credentials.read(host)).uid();
        } catch (const std::exception &) {
        }
    }
    if (account)
        forgetDetached(m_savedBoards, SavedBoardKey::ownerDigest(host, *account), true);
    else
        forgetDetached(m_savedBoards, SavedBoardKey::hostDigest(host), false);
}

void BoardModel::setSavedBoardTime(QDateTime when, bool filtered)
{
    if (m_savedBoardTime == when && m_filteredOffline == filtered)
        return;
    m_savedBoardTime = std::move(when);
    m_filteredOffline = filtered;
    Q_EMIT savedBoardChanged();
}

QCoro::Task<BoardModel::FetchedBoard> BoardModel::fetchBoard(
    QPointer<BoardModel> self, OrvoClient client, bool preserve, CancellationToken cancel)
{
    const BoardFilters requested = self->filters();
    const QUuid token = self->m_generation;
    // Shared, not copied: the model's own map is replaced, never changed in place.
    const QMap<QString, Pagination> previous = self->m_pages;

    BoardResponse answer = co_await client.board(requested, cancel);
    if (!self || self->m_generation != token)
        throw QuietStop {};

    // Taken out of the answer, so that removing done does not copy a map of
    // as many columns as the backlog has statuses.
    QMap<QString, Pagination> pages
        = std::move(answer.meta.boardPagination).value_or(QMap<QString, Pagination> {});
    answer.meta.boardPagination.reset();
    if (requested.hideDone)
        pages.remove(done);
    QList<Ticket> tickets = answer.data;

    if (preserve) {
        // Columns the user expanded stay expanded, as far as the service still has pages.
        for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
            // Only an expanded column has pages to fetch again.
            if (it.value().currentPage < 2 || (requested.hideDone && it.key() == done)
                || !pages.contains(it.key()))
                continue;
            const qint64 target = std::min(pages.value(it.key()).totalPages, it.value().currentPage);
            for (qint64 page = 2; page <= target; ++page) {
                if (!self || self->m_generation != token)
                    throw QuietStop {};
                const BoardResponse column = co_await client.column(it.key(), page, requested, cancel);
                if (!self)
                    throw QuietStop {};
                tickets = BoardMerge::append(column.data, tickets);
                pages.insert(it.key(), column.meta.pagination);
            }
        }
    }
    // Grouping and indexing tens of thousands of tickets is the model's
    // heaviest step with an answer: done on a worker, the result stays
    // unused unless this load is still the current one when it applies.
    auto indexing = SerialQueue::perform(SerialQueue::make(), [tickets] { return TicketIndex::of(tickets); });
    TicketIndex index = co_await std::move(indexing);
    if (!self || self->m_generation != token)
        throw QuietStop {};
    co_return FetchedBoard { std::move(answer), std::move(tickets), std::move(pages), std::move(index) };
}

QCoro::Task<> BoardModel::loadMore(QString key, CancellationToken cancel)
{
    const auto page = m_pages.constFind(key);
    const bool allowed = !(m_hideDone && key == done) && filters() == appliedFilters() && !m_loading
        && !m_loadingColumns.contains(key) && page != m_pages.cend() && page->currentPage < page->totalPages
        && m_client;
    if (!allowed)
        co_return;

    const QPointer<BoardModel> self(this);
    const QUuid token = m_generation;
    QSet<QString> loadingColumns = m_loadingColumns;
    loadingColumns.insert(key);
    setLoadingColumns(std::move(loadingColumns));

    std::exception_ptr failure;
    try {
        const BoardResponse answer = co_await m_client->column(key, page->currentPage + 1, filters(), cancel);
        if (!self)
            co_return;
        if (m_generation == token) {
            setTickets(BoardMerge::append(answer.data, m_tickets));
            QMap<QString, Pagination> pages = m_pages;
            pages.insert(key, answer.meta.pagination);
            setPages(std::move(pages));
            saveShownBoard(true);
            // A page came in: the failure of an earlier one is over. A failed
            // refresh stays in view until a refresh succeeds.
            if (m_errorSource == ErrorSource::LoadMore)
                showError({}, ErrorSource::None);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        reportFailure(failure, token, cancel, ErrorSource::LoadMore);
    if (m_generation == token) {
        QSet<QString> loadingColumns = m_loadingColumns;
        loadingColumns.remove(key);
        setLoadingColumns(std::move(loadingColumns));
    }
}

QCoro::Task<> BoardModel::selectBacklog(qint64 id, CancellationToken cancel)
{
    if (id <= 0 || id == m_settings.backlogID)
        co_return;
    std::optional<OrvoClient> next;
    if (m_client) {
        try {
            next = m_client->selectingBacklog(id);
        } catch (const DisplayableError &error) {
            setError(error.errorDescription());
            co_return;
        }
    }
    renewGeneration();
    std::optional<ColumnSyncBatch> batch(std::in_place, this);
    setClient(std::move(next));
    ConnectionSettings settings = m_settings;
    settings.backlogID = id;
    setSettings(settings);
    m_persistSettings(m_settings);

    setSearch({});
    setAssignee(std::nullopt);
    setHighlightedTicketID(std::nullopt);

    setTickets({});
    setPages({});
    setMarks({});
    setBacklog(std::nullopt);
    setLastUpdated({});
    setSavedBoardTime({});
    m_savedDigest.clear();
    setLoadingColumns({});
    setLoading(false);
    setRefreshingAutomatically(false);
    batch.reset();

    co_await refresh(false, std::move(cancel));
}

QCoro::Task<> BoardModel::loadBacklogs(CancellationToken cancel)
{
    if (!m_client) {
        try {
            connect();
        } catch (const std::exception &error) {
            setError(messageOf(error));
            co_return;
        }
    }
    co_await m_backlogDirectory->load(*m_client, std::move(cancel));
}

QCoro::Task<> BoardModel::autoReload(AutoReloadInterval interval, CancellationToken cancel, Sleep sleep)
{
    const std::optional<std::chrono::milliseconds> duration = interval.duration();
    if (!duration)
        co_return;
    const QPointer<BoardModel> self(this);
    const std::chrono::milliseconds period = *duration;
    while (!cancel.isCancelled()) {
        if (!co_await sleep(period, cancel))
            co_return;
        if (!self || cancel.isCancelled())
            co_return;
        // A board that never loaded (its first load failed) is tried again
        // too; there is no shown listing then whose filters a tick could leave.
        const bool due = !m_needsConnection && !m_loading && m_loadingColumns.isEmpty()
            && (m_backlog ? filters() == appliedFilters() : m_client.has_value());
        if (due)
            co_await refresh(true, cancel);
        if (!self)
            co_return;
    }
}

QCoro::Task<Ticket> BoardModel::detail(Ticket ticket, CancellationToken cancel)
{
    if (!m_client)
        throw KanbanError::invalidSession();
    co_return co_await m_client->ticket(ticket.id, std::move(cancel));
}

std::unique_ptr<TicketDetailModel> BoardModel::makeDetailModel(const Ticket &ticket)
{
    std::shared_ptr<TicketCaching> cache;
    if (!m_stores.ticketCacheFile.isEmpty())
        cache = std::make_shared<SQLiteTicketCache>(
            QUrl::fromLocalFile(m_stores.ticketCacheFile), SQLiteTicketCache::defaultBusyTimeoutMilliseconds);
    const TicketCacheKey key(
        QUrl(m_settings.apiURL), m_signedInEmail.value_or(QString()), ticket.backlogId, ticket.id);
    const QPointer<BoardModel> board(this);
    const qint64 id = ticket.id;
    auto fetch = [board, ticket](CancellationToken cancel) -> QCoro::Task<Ticket> {
        if (!board)
            throw KanbanError::invalidSession();
        return board->detail(ticket, std::move(cancel));
    };
    auto fetchComments = [board, id](QString cursor, CancellationToken cancel) -> QCoro::Task<CommentPage> {
        if (!board || !board->client())
            throw KanbanError::invalidSession();
        return board->client()->comments(id, std::move(cursor), std::move(cancel));
    };
    return std::make_unique<TicketDetailModel>(
        std::move(cache), key, std::move(fetch), std::move(fetchComments));
}

void BoardModel::reportFailure(const std::exception_ptr &failure, const QUuid &token,
    const CancellationToken &cancel, ErrorSource source)
{
    // Only a refresh decides whether the session is still good.
    const bool decidesConnection = source == ErrorSource::Refresh;
    if (m_generation != token || cancel.isCancelled())
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const QuietStop &) {
        return;
    } catch (const KanbanError &error) {
        showError(error.errorDescription(), source);
        if (decidesConnection)
            setNeedsConnection(error.kind() == KanbanError::Kind::ExpiredSession
                || error.kind() == KanbanError::Kind::InvalidSession);
    } catch (const std::exception &error) {
        showError(messageOf(error), source);
        if (decidesConnection)
            setNeedsConnection(false);
    }
}

// --- filters ------------------------------------------------------------------

void BoardModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
}

void BoardModel::setHideDone(bool hideDone)
{
    const ColumnSyncBatch batch(this);
    const bool changed = m_hideDone != hideDone;
    m_hideDone = hideDone;
    renewGeneration();
    setLoading(false);
    setRefreshingAutomatically(false);
    setLoadingColumns({});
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
    syncColumns();
}

void BoardModel::setAssignee(std::optional<qint64> assignee)
{
    if (m_assignee == assignee)
        return;
    m_assignee = assignee;
    Q_EMIT assigneeChanged();
}

void BoardModel::toggleMyTickets()
{
    const std::optional<Member> member = currentMember();
    if (!member)
        return;
    setAssignee(m_assignee == member->userId ? std::nullopt : std::optional<qint64>(member->userId));
}

// --- derived ------------------------------------------------------------------

QList<BoardStatus> BoardModel::statuses() const
{
    if (!m_backlog)
        return {};
    QList<BoardStatus> shown;
    for (const BoardStatus &status : m_backlog->ticketStatuses) {
        if (!(m_hideDone && status.key == done))
            shown.append(status);
    }
    std::stable_sort(shown.begin(), shown.end(),
        [](const BoardStatus &a, const BoardStatus &b) { return a.position < b.position; });
    return shown;
}

qint64 BoardModel::total() const
{
    qint64 sum = 0;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (!(m_hideDone && it.key() == done))
            sum += it.value().totalCount;
    }
    return sum;
}

std::optional<Member> BoardModel::currentMember() const
{
    if (!m_backlog || !m_signedInEmail)
        return std::nullopt;
    for (const Member &member : m_backlog->members) {
        if (member.userEmail && member.userEmail->compare(*m_signedInEmail, Qt::CaseInsensitive) == 0)
            return member;
    }
    return std::nullopt;
}

QString BoardModel::name(const Ticket &ticket) const
{
    if (ticket.assigneeName)
        return *ticket.assigneeName;
    if (ticket.assigneeId) {
        if (const Member *member = m_members->member(*ticket.assigneeId))
            return member->userName;
    }
    //: The assignee of a ticket assigned to nobody.
    return QCoreApplication::translate("BoardModel", "Unassigned");
}

std::optional<QUrl> BoardModel::ticketURL(const Ticket &ticket) const
{
    QUrl url(m_settings.websiteURL, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("pms/backlogs/%1/tickets/%2").arg(ticket.backlogId).arg(ticket.id),
        QUrl::StrictMode);
    return url;
}

// --- highlight ----------------------------------------------------------------

void BoardModel::setHighlightedTicketID(std::optional<qint64> id)
{
    const bool changed = m_highlightedTicketID != id;
    m_highlightedTicketID = id;
    syncColumnSelections();
    // Highlighted for a moment, a card's mark counts as seen.
    if (changed) {
        if (id && m_marks.contains(*id))
            m_markSeenTimer.start();
        else
            m_markSeenTimer.stop();
    }
    if (changed)
        Q_EMIT highlightedTicketIDChanged();
}

std::optional<Ticket> BoardModel::highlightedTicket() const
{
    if (!m_highlightedTicketID)
        return std::nullopt;
    const Ticket *ticket = ticketByID(*m_highlightedTicketID);
    return ticket ? std::optional<Ticket>(*ticket) : std::nullopt;
}

const Ticket *BoardModel::ticketByID(qint64 id) const
{
    const auto it = m_ticketRowByID.constFind(id);
    return it == m_ticketRowByID.cend() ? nullptr : &m_tickets.at(*it);
}

int BoardModel::columnIndex(const QString &key) const
{
    const QList<BoardColumnsModel::Column> &columns = m_columns->columnList();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).status.key == key)
            return int(i);
    }
    return -1;
}

ColumnSelection *BoardModel::selection(const QString &key)
{
    ColumnSelection *&selection = m_columnSelections[key];
    if (!selection)
        selection = new ColumnSelection(this);
    return selection;
}

ColumnTicketsModel *BoardModel::columnTickets(const QString &key)
{
    ColumnTicketsModel *&model = m_columnTickets[key];
    if (!model) {
        model = new ColumnTicketsModel([this](const Ticket &t) { return name(t); }, this);
        model->setTickets(m_ticketsByStatus.value(key));
        model->setMarks(m_marks);
    }
    return model;
}

void BoardModel::syncColumnSelections()
{
    const std::optional<Ticket> ticket = highlightedTicket();
    const std::optional<QString> key = ticket ? std::optional<QString>(ticket->status) : std::nullopt;
    if (key == m_highlightedColumnKey) {
        if (key)
            selection(*key)->setTicketID(m_highlightedTicketID);
        return;
    }
    if (m_highlightedColumnKey)
        selection(*m_highlightedColumnKey)->setTicketID(std::nullopt);
    m_highlightedColumnKey = key;
    Q_EMIT highlightedColumnKeyChanged();
    if (key)
        selection(*key)->setTicketID(m_highlightedTicketID);
}

void BoardModel::moveSelection(BoardDirection direction)
{
    QList<QList<qint64>> columns;
    for (const BoardStatus &status : statuses()) {
        // Const: iterating the shared list of the column must not copy its tickets.
        const QList<Ticket> column = m_ticketsByStatus.value(status.key);
        QList<qint64> ids;
        ids.reserve(column.size());
        for (const Ticket &t : column)
            ids.append(t.id);
        columns.append(std::move(ids));
    }
    setHighlightedTicketID(BoardNavigation::move(m_highlightedTicketID, direction, columns));
}

QCoro::Task<> BoardModel::navigate(BoardDirection direction, CancellationToken cancel)
{
    if (direction == BoardDirection::Down) {
        if (const std::optional<Ticket> ticket = highlightedTicket()) {
            const QList<Ticket> column = m_ticketsByStatus.value(ticket->status);
            const auto page = m_pages.constFind(ticket->status);
            const bool last = !column.isEmpty() && column.last().id == ticket->id;
            if (last && page != m_pages.cend() && page->currentPage < page->totalPages) {
                if (m_loadingColumns.contains(ticket->status))
                    co_return;
                const QPointer<BoardModel> self(this);
                const qint64 remembered = ticket->id;
                co_await loadMore(ticket->status, std::move(cancel));
                if (self && m_highlightedTicketID == remembered)
                    moveSelection(BoardDirection::Down);
                co_return;
            }
        }
    }
    moveSelection(direction);
}

std::optional<Ticket> BoardModel::ticketForKeyboardOpen()
{
    if (!highlightedTicket())
        moveSelection(BoardDirection::Down);
    return highlightedTicket();
}

// --- state changes --------------------------------------------------------------

QUuid BoardModel::renewGeneration()
{
    m_generation = QUuid::createUuid();
    return m_generation;
}

void BoardModel::setClient(std::optional<OrvoClient> client)
{
    const bool hadClient = m_client.has_value();
    m_client = std::move(client);
    // Clients are values made anew on every change, so any assignment is a change.
    if (hadClient || m_client)
        Q_EMIT clientChanged();
}

void BoardModel::setSignedInEmail(std::optional<QString> email)
{
    if (m_signedInEmail == email)
        return;
    m_signedInEmail = std::move(email);
    Q_EMIT signedInEmailChanged();
    syncColumns();
}

void BoardModel::setNeedsConnection(bool needsConnection)
{
    if (m_needsConnection == needsConnection)
        return;
    m_needsConnection = needsConnection;
    Q_EMIT needsConnectionChanged();
}

void BoardModel::setBacklog(std::optional<Backlog> backlog)
{
    const bool changed = m_backlog != backlog;
    m_backlog = std::move(backlog);
    // The member list is also the index of names: one pass over a large organisation.
    if (m_members->setMembers(m_backlog ? m_backlog->members : QList<Member>())) {
        for (ColumnTicketsModel *model : std::as_const(m_columnTickets))
            model->refreshNames();
    }
    if (changed)
        Q_EMIT backlogChanged();
    syncColumns();
}

BoardModel::TicketIndex BoardModel::TicketIndex::of(const QList<Ticket> &tickets)
{
    TicketIndex index;
    index.rowByID.reserve(tickets.size());
    // Each column's list is made at its final size: grown one by one, the
    // lists of a large board would hold a quarter more room than tickets.
    QHash<QString, qsizetype> columnSizes;
    for (const Ticket &t : tickets)
        ++columnSizes[t.status];
    index.byStatus.reserve(columnSizes.size());
    for (auto it = columnSizes.cbegin(); it != columnSizes.cend(); ++it)
        index.byStatus[it.key()].reserve(it.value());
    for (qsizetype row = 0; row < tickets.size(); ++row) {
        const Ticket &t = tickets.at(row);
        index.rowByID.insert(t.id, row);
        index.byStatus[t.status].append(t);
    }
    return index;
}

void BoardModel::setTickets(QList<Ticket> tickets, std::optional<TicketIndex> index)
{
    const bool changed = m_tickets != tickets;
    m_tickets = std::move(tickets);
    TicketIndex made = index ? std::move(*index) : TicketIndex::of(m_tickets);
    m_ticketRowByID = std::move(made.rowByID);
    // The replaced grouping goes last, on a worker.
    releaseOnWorker(std::exchange(m_ticketsByStatus, std::move(made.byStatus)));

    if (m_highlightedTicketID && !m_ticketRowByID.contains(*m_highlightedTicketID)) {
        m_highlightedTicketID.reset();
        Q_EMIT highlightedTicketIDChanged();
    }
    syncColumnSelections();

    for (auto it = m_columnTickets.begin(); it != m_columnTickets.end(); ++it)
        it.value()->setTickets(m_ticketsByStatus.value(it.key()));

    if (changed)
        Q_EMIT ticketsChanged();
    syncColumns();
}

void BoardModel::setPages(QMap<QString, Pagination> pages)
{
    if (m_pages == pages)
        return;
    m_pages = std::move(pages);
    Q_EMIT pagesChanged();
    syncColumns();
}

void BoardModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BoardModel::setRefreshingAutomatically(bool refreshing)
{
    if (m_refreshingAutomatically == refreshing)
        return;
    m_refreshingAutomatically = refreshing;
    Q_EMIT refreshingAutomaticallyChanged();
}

void BoardModel::setLoadingColumns(QSet<QString> keys)
{
    if (m_loadingColumns == keys)
        return;
    m_loadingColumns = std::move(keys);
    Q_EMIT loadingColumnsChanged();
    syncColumns();
}

void BoardModel::setError(const QString &error)
{
    showError(error, ErrorSource::Other);
}

void BoardModel::showError(const QString &error, ErrorSource source)
{
    m_errorSource = error.isEmpty() ? ErrorSource::None : source;
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void BoardModel::setLastUpdated(QDateTime when)
{
    if (m_lastUpdated == when)
        return;
    m_lastUpdated = std::move(when);
    Q_EMIT lastUpdatedChanged();
}

// The column list, the total and the current member follow from several fields;
// each is recomputed here and notifies only when it really changed.
BoardModel::ColumnSyncBatch::ColumnSyncBatch(BoardModel *model) : m_model(model)
{
    ++m_model->m_columnSyncDepth;
}

BoardModel::ColumnSyncBatch::~ColumnSyncBatch()
{
    if (--m_model->m_columnSyncDepth == 0 && m_model->m_columnSyncPending)
        m_model->syncColumns();
}

void BoardModel::syncColumns()
{
    // Inside a batch the columns follow once, when its last field is in place.
    if (m_columnSyncDepth > 0) {
        m_columnSyncPending = true;
        return;
    }
    m_columnSyncPending = false;
    QList<BoardColumnsModel::Column> columns;
    for (const BoardStatus &status : statuses()) {
        BoardColumnsModel::Column column;
        column.status = status;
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
    const std::optional<qint64> memberID = member ? std::optional<qint64>(member->userId) : std::nullopt;
    if (memberID != m_lastCurrentMemberID) {
        m_lastCurrentMemberID = memberID;
        Q_EMIT currentMemberChanged();
    }
}

// --- QML-facing forms ---------------------------------------------------------

QVariant BoardModel::assigneeValue() const
{
    return m_assignee ? QVariant(*m_assignee) : QVariant();
}

void BoardModel::setAssigneeValue(const QVariant &value)
{
    setAssignee(
        value.isValid() && !value.isNull() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
}

QVariant BoardModel::highlightedTicketIDValue() const
{
    return m_highlightedTicketID ? QVariant(*m_highlightedTicketID) : QVariant();
}

void BoardModel::setHighlightedTicketIDValue(const QVariant &value)
{
    setHighlightedTicketID(
        value.isValid() && !value.isNull() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
}

QStringList BoardModel::loadingColumnList() const
{
    QStringList keys(m_loadingColumns.cbegin(), m_loadingColumns.cend());
    keys.sort();
    return keys;
}

QVariant BoardModel::currentMemberIDValue() const
{
    return m_lastCurrentMemberID ? QVariant(*m_lastCurrentMemberID) : QVariant();
}

// --- tasks of QML views ---------------------------------------------------------

void BoardModel::refreshIn(TaskScope *scope)
{
    refresh(false, TaskScope::tokenOf(scope));
}

void BoardModel::loadMoreIn(const QString &key, TaskScope *scope)
{
    loadMore(key, TaskScope::tokenOf(scope));
}

void BoardModel::navigateIn(BoardDirection direction, TaskScope *scope)
{
    navigate(direction, TaskScope::tokenOf(scope));
}

void BoardModel::selectBacklogIn(qint64 id, TaskScope *scope)
{
    selectBacklog(id, TaskScope::tokenOf(scope));
}

void BoardModel::loadBacklogsIn(TaskScope *scope)
{
    loadBacklogs(TaskScope::tokenOf(scope));
}

void BoardModel::autoReloadIn(int seconds, TaskScope *scope)
{
    autoReload(AutoReloadInterval::fromRawValue(seconds).value_or(AutoReloadInterval::Off),
        TaskScope::tokenOf(scope));
}

QVariant BoardModel::keyboardOpenTicketID()
{
    const std::optional<Ticket> ticket = ticketForKeyboardOpen();
    return ticket ? QVariant(ticket->id) : QVariant();
}

QVariantMap BoardModel::settingsDraft() const
{
    return {
        { QStringLiteral("apiURL"), m_settings.apiURL },
        { QStringLiteral("websiteURL"), m_settings.websiteURL },
        { QStringLiteral("backlogID"), m_settings.backlogID },
        { QStringLiteral("pageSize"), m_settings.pageSize },
        { QStringLiteral("timeout"), m_settings.timeout },
    };
}

QString BoardModel::connectWithDraft(const QVariantMap &draft, const QString &session)
{
    const ConnectionSettings previous = m_settings;
    ConnectionSettings edited = previous;
    edited.apiURL = draft.value(QStringLiteral("apiURL"), previous.apiURL).toString();
    edited.websiteURL = draft.value(QStringLiteral("websiteURL"), previous.websiteURL).toString();
    edited.backlogID = draft.value(QStringLiteral("backlogID"), previous.backlogID).toLongLong();
    edited.pageSize = draft.value(QStringLiteral("pageSize"), previous.pageSize).toLongLong();
    edited.timeout = draft.value(QStringLiteral("timeout"), previous.timeout).toDouble();
    setSettings(edited);
    try {
        connect(session.isEmpty() ? std::nullopt : std::optional<QString>(session));
    } catch (const std::exception &error) {
        setSettings(previous);
        return messageOf(error);
    }
    return {};
}

TicketNavigation *BoardModel::makeNavigation(qint64 ticketID, QObject *parent)
{
    const Ticket *ticket = ticketByID(ticketID);
    if (!ticket)
        return nullptr;
    return new TicketNavigation(*ticket, this, parent);
}

QString BoardModel::ticketKey(qint64 id) const
{
    const Ticket *ticket = ticketByID(id);
    return ticket ? ticket->issueKey : QString();
}

QString BoardModel::ticketTitle(qint64 id) const
{
    const Ticket *ticket = ticketByID(id);
    return ticket ? ticket->title : QString();
}
