#include "BoardSource.h"

#include "BacklogDirectory.h"
#include "Board/BoardMerge.h"
#include "BoardColumnsModel.h"
#include "BoardContent.h"
#include "BoardHighlight.h"
#include "Client/KanbanError.h"
#include "Client/TransportError.h"
#include "Errors/DisplayableError.h"
#include "Files/FileError.h"
#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "ReleaseOnWorker.h"
#include "SQLiteTicketCache/SQLiteTicketCache.h"
#include "SavedBoards/SavedBoardFilter.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/AppFolders.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"
#include "TicketDetailModel.h"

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

} // namespace

BoardStores BoardStores::standard()
{
    BoardStores stores { CredentialStore(AppFolders::applicationSupport()), &PreferencesStore::standard(),
        {} };
    // Without a data folder (no home at all) the detail works without offline copies.
    if (!QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty())
        stores.ticketCacheFile = AppFolders::applicationSupport() + u'/' + SQLiteTicketCache::fileName;
    return stores;
}

BoardSource::BoardSource(BoardContent &content, BoardHighlight &highlight, std::optional<OrvoClient> client,
    ConnectionSettings settings, PersistSettings persistSettings, BoardStores stores, QObject *parent)
    : QObject(parent),
      m_content(content),
      m_highlight(highlight),
      m_stores(std::move(stores)),
      m_settings(std::move(settings)),
      m_persistSettings(persistSettings
              ? std::move(persistSettings)
              : PersistSettings([preferences = m_stores.preferences](
                                    const ConnectionSettings &s) { s.save(*preferences); })),
      m_backlogDirectory(new BacklogDirectory(*m_stores.preferences, this)),
      m_client(std::move(client))
{
    // Every assignment of hideDone supersedes the loads of the other choice.
    QObject::connect(&m_content, &BoardContent::hideDoneAssigned, this, &BoardSource::supersedeLoads);
}

BoardSource::~BoardSource() = default;

// --- connection ---------------------------------------------------------------

void BoardSource::setSettings(const ConnectionSettings &settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void BoardSource::connect(const std::optional<QString> &session)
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
    m_content.setSignedInEmail(credential.uid());
    m_persistSettings(m_settings);
    setNeedsConnection(false);
    m_connectionNotice = storageFailure;
    showError(storageFailure, ErrorSource::Other);
}

void BoardSource::refuseSession(const QString &reason)
{
    m_connectionNotice.clear();
    showError(reason, ErrorSource::Other);
    setNeedsConnection(true);
}

void BoardSource::disconnect()
{
    const BoardContent::Batch batch(&m_content);
    m_connectionNotice.clear();
    renewGeneration();
    forgetSavedBoards();
    const QUrl apiURL(m_settings.apiURL);
    if (apiURL.isValid() && !apiURL.host().isEmpty())
        m_stores.credentials.remove(apiURL.host());
    setClient(std::nullopt);
    m_backlogDirectory->reset();
    m_content.setSignedInEmail(std::nullopt);
    setLoading(false);
    setRefreshingAutomatically(false);
    m_content.setLoadingColumns({});
    m_content.setBacklog(std::nullopt);
    m_content.setTickets({});
    m_content.setPages({});
    m_highlight.setMarks({});
    setLastUpdated({});
    setSavedBoardTime({});
    setNeedsConnection(true);
}

// --- loading ------------------------------------------------------------------

QCoro::Task<> BoardSource::refresh(bool automatically, CancellationToken cancel)
{
    const QPointer<BoardSource> self(this);
    const BoardFilters requested = m_content.filters();
    const QUuid token = renewGeneration();
    qCDebug(lcBoard, automatically ? "automatic refresh" : "refresh");
    setLoading(true);
    setRefreshingAutomatically(automatically);
    m_content.setLoadingColumns({});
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
        if (!m_content.backlog() && m_savedBoards)
            saved.emplace(readSaved(m_savedBoards, key));
        QCoro::Task<FetchedBoard> fetching = fetchBoard(self, *m_client, automatically, cancel);
        if (saved) {
            const std::optional<SavedBoard> board = co_await std::move(*saved);
            if (!self)
                co_return;
            // Also when the answer is already in: the live board then follows
            // within the same turn of the event loop, before anything is drawn.
            if (board && m_generation == token && !m_content.backlog() && m_content.filters() == requested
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
        if (m_generation == token && m_content.filters() == requested) {
            QElapsedTimer applying;
            applying.start();
            const bool changed = applyFetched(fetched, requested);
            qCDebug(lcBoard, "board of %lld tickets in %lld columns applied in %lld ms%s",
                qint64(fetched.tickets.size()), qint64(m_content.columns()->rowCount()), applying.elapsed(),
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
        if (m_savedBoards && m_content.backlog() && m_generation == token && !cancel.isCancelled()
            && m_content.filters() == requested && requested != m_content.appliedFilters()) {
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
QCoro::Task<> BoardSource::filterSavedBoard(BoardFilters requested, QUuid token, CancellationToken cancel)
{
    const QPointer<BoardSource> self(this);
    const auto stillWanted = [&] {
        return self && m_generation == token && !cancel.isCancelled() && m_content.filters() == requested
            && m_content.backlog();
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

bool BoardSource::applyFetched(const FetchedBoard &fetched, const BoardFilters &requested)
{
    const BoardContent::Batch batch(&m_content);
    // Only a board of the same backlog and filters is compared: what another
    // backlog or filter brings is the user's doing, not news. A board filtered
    // here while offline is only close to what the service would have sent.
    const bool compares = m_content.backlog()
        && m_content.backlog()->id == fetched.answer.customData.selectedBacklog.id
        && requested == m_content.appliedFilters() && !m_filteredOffline;
    QList<Ticket> before = m_content.tickets();
    const QMap<QString, Pagination> beforePages = m_content.pages();
    bool changed = false;
    if (m_content.backlog() != fetched.answer.customData.selectedBacklog) {
        std::optional<Backlog> replaced = m_content.backlog();
        m_content.setBacklog(fetched.answer.customData.selectedBacklog);
        releaseOnWorker(std::move(replaced));
        changed = true;
    }
    if (m_content.tickets() != fetched.tickets) {
        m_content.setTickets(fetched.tickets, fetched.index);
        changed = true;
    }
    if (m_content.pages() != fetched.pages) {
        m_content.setPages(fetched.pages);
        changed = true;
    }
    setLastUpdated(QDateTime::currentDateTime());
    setSavedBoardTime({});
    if (requested != m_content.appliedFilters())
        changed = true;
    m_content.setAppliedFilters(requested);
    if (compares) {
        const QList<BoardChanges::TicketChange> changes
            = before.constData() == m_content.tickets().constData()
            ? QList<BoardChanges::TicketChange>()
            : BoardChanges::diff(before, beforePages, m_content.tickets());
        m_highlight.markChanges(changes);
        if (!changes.isEmpty())
            Q_EMIT boardChangesFound(changes);
    }
    releaseOnWorker(std::move(before));
    return changed;
}

// --- saved boards ---------------------------------------------------------------

void BoardSource::setSavedBoardStore(std::shared_ptr<SavedBoardStore> store)
{
    m_savedBoards = std::move(store);
    m_savedDigest.clear();
}

SavedBoardKey BoardSource::savedBoardKey(const BoardFilters &filters) const
{
    return SavedBoardKey(QUrl(m_settings.apiURL), m_content.signedInEmail().value_or(QString()),
        m_settings.backlogID, filters);
}

// Shown as a refresh would show it, so that the live board that follows
// replaces it row by row; the filters count as applied, so "Load more" and
// the auto reload continue from it.
void BoardSource::showSavedBoard(
    const SavedBoard &board, const BoardFilters &filters, const QString &digest, bool filtered)
{
    const BoardContent::Batch batch(&m_content);
    if (m_content.backlog() != board.backlog)
        m_content.setBacklog(board.backlog);
    if (m_content.tickets() != board.tickets)
        m_content.setTickets(board.tickets);
    if (m_content.pages() != board.pages)
        m_content.setPages(board.pages);
    m_content.setAppliedFilters(filters);
    m_savedDigest = digest;
    // A saved board always shows when it was saved, even a clock's epoch.
    setSavedBoardTime(board.savedAt.isValid() ? board.savedAt : QDateTime::fromMSecsSinceEpoch(0), filtered);
}

void BoardSource::saveShownBoard(bool changed)
{
    if (!m_savedBoards || !m_content.backlog())
        return;
    SavedBoardKey key = savedBoardKey(m_content.appliedFilters());
    // An unchanged board already saved under its key is not written again.
    if (!changed && key.digest == m_savedDigest)
        return;
    m_savedDigest = key.digest;
    saveDetached(m_savedBoards,
        SavedBoard {
            *m_content.backlog(), m_content.tickets(), m_content.pages(), QDateTime::currentDateTimeUtc() },
        std::move(key));
}

// The boards of the account whose session is forgotten; when no account is
// known, every board of that host.
void BoardSource::forgetSavedBoards()
{
    m_savedDigest.clear();
    const QUrl apiURL(m_settings.apiURL);
    if (!m_savedBoards || !apiURL.isValid() || apiURL.host().isEmpty())
        return;
    const QString host = apiURL.host();
    std::optional<QString> account;
    if (m_client)
        account = m_content.signedInEmail().value_or(QString());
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

void BoardSource::setSavedBoardTime(QDateTime when, bool filtered)
{
    if (m_savedBoardTime == when && m_filteredOffline == filtered)
        return;
    m_savedBoardTime = std::move(when);
    m_filteredOffline = filtered;
    Q_EMIT savedBoardChanged();
}

QCoro::Task<BoardSource::FetchedBoard> BoardSource::fetchBoard(
    QPointer<BoardSource> self, OrvoClient client, bool preserve, CancellationToken cancel)
{
    const BoardFilters requested = self->m_content.filters();
    const QUuid token = self->m_generation;
    // Shared, not copied: the model's own map is replaced, never changed in place.
    const QMap<QString, Pagination> previous = self->m_content.pages();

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

QCoro::Task<> BoardSource::loadMore(QString key, CancellationToken cancel)
{
    const auto page = m_content.pages().constFind(key);
    const bool allowed = !(m_content.hideDone() && key == done)
        && m_content.filters() == m_content.appliedFilters() && !m_loading
        && !m_content.loadingColumns().contains(key) && page != m_content.pages().cend()
        && page->currentPage < page->totalPages && m_client;
    if (!allowed)
        co_return;

    const QPointer<BoardSource> self(this);
    const QUuid token = m_generation;
    QSet<QString> loadingColumns = m_content.loadingColumns();
    loadingColumns.insert(key);
    m_content.setLoadingColumns(std::move(loadingColumns));

    std::exception_ptr failure;
    try {
        const BoardResponse answer
            = co_await m_client->column(key, page->currentPage + 1, m_content.filters(), cancel);
        if (!self)
            co_return;
        if (m_generation == token) {
            m_content.setTickets(BoardMerge::append(answer.data, m_content.tickets()));
            QMap<QString, Pagination> pages = m_content.pages();
            pages.insert(key, answer.meta.pagination);
            m_content.setPages(std::move(pages));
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
        QSet<QString> loadingColumns = m_content.loadingColumns();
        loadingColumns.remove(key);
        m_content.setLoadingColumns(std::move(loadingColumns));
    }
}

QCoro::Task<> BoardSource::selectBacklog(qint64 id, CancellationToken cancel)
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
    std::optional<BoardContent::Batch> batch(std::in_place, &m_content);
    setClient(std::move(next));
    ConnectionSettings settings = m_settings;
    settings.backlogID = id;
    setSettings(settings);
    m_persistSettings(m_settings);

    m_content.setSearch({});
    m_content.setAssignee(std::nullopt);
    m_highlight.setHighlightedTicketAndColumn(std::nullopt);

    m_content.setTickets({});
    m_content.setPages({});
    m_highlight.setMarks({});
    m_content.setBacklog(std::nullopt);
    setLastUpdated({});
    setSavedBoardTime({});
    m_savedDigest.clear();
    m_content.setLoadingColumns({});
    setLoading(false);
    setRefreshingAutomatically(false);
    batch.reset();

    co_await refresh(false, std::move(cancel));
}

QCoro::Task<> BoardSource::loadBacklogs(CancellationToken cancel)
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

QCoro::Task<> BoardSource::autoReload(AutoReloadInterval interval, CancellationToken cancel, Sleep sleep)
{
    const std::optional<std::chrono::milliseconds> duration = interval.duration();
    if (!duration)
        co_return;
    const QPointer<BoardSource> self(this);
    const std::chrono::milliseconds period = *duration;
    while (!cancel.isCancelled()) {
        if (!co_await sleep(period, cancel))
            co_return;
        if (!self || cancel.isCancelled())
            co_return;
        // A board that never loaded (its first load failed) is tried again
        // too; there is no shown listing then whose filters a tick could leave.
        const bool due = !m_needsConnection && !m_loading && m_content.loadingColumns().isEmpty()
            && (m_content.backlog() ? m_content.filters() == m_content.appliedFilters()
                                    : m_client.has_value());
        if (due)
            co_await refresh(true, cancel);
        if (!self)
            co_return;
    }
}

QCoro::Task<Ticket> BoardSource::detail(Ticket ticket, CancellationToken cancel)
{
    if (!m_client)
        throw KanbanError::invalidSession();
    co_return co_await m_client->ticket(ticket.id, std::move(cancel));
}

std::unique_ptr<TicketDetailModel> BoardSource::makeDetailModel(const Ticket &ticket)
{
    std::shared_ptr<TicketCaching> cache;
    if (!m_stores.ticketCacheFile.isEmpty())
        cache = std::make_shared<SQLiteTicketCache>(
            QUrl::fromLocalFile(m_stores.ticketCacheFile), SQLiteTicketCache::defaultBusyTimeoutMilliseconds);
    const TicketCacheKey key(
        QUrl(m_settings.apiURL), m_content.signedInEmail().value_or(QString()), ticket.backlogId, ticket.id);
    const QPointer<BoardSource> board(this);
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

void BoardSource::reportFailure(const std::exception_ptr &failure, const QUuid &token,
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

std::optional<QUrl> BoardSource::ticketURL(const Ticket &ticket) const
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

// --- state changes ---------------------------------------------------------------

QUuid BoardSource::renewGeneration()
{
    m_generation = QUuid::createUuid();
    return m_generation;
}

void BoardSource::supersedeLoads()
{
    renewGeneration();
    setLoading(false);
    setRefreshingAutomatically(false);
}

void BoardSource::setClient(std::optional<OrvoClient> client)
{
    const bool hadClient = m_client.has_value();
    m_client = std::move(client);
    // Clients are values made anew on every change, so any assignment is a change.
    if (hadClient || m_client)
        Q_EMIT clientChanged();
}

void BoardSource::setNeedsConnection(bool needsConnection)
{
    if (m_needsConnection == needsConnection)
        return;
    m_needsConnection = needsConnection;
    Q_EMIT needsConnectionChanged();
}

void BoardSource::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BoardSource::setRefreshingAutomatically(bool refreshing)
{
    if (m_refreshingAutomatically == refreshing)
        return;
    m_refreshingAutomatically = refreshing;
    Q_EMIT refreshingAutomaticallyChanged();
}

void BoardSource::setError(const QString &error)
{
    showError(error, ErrorSource::Other);
}

void BoardSource::showError(const QString &error, ErrorSource source)
{
    m_errorSource = error.isEmpty() ? ErrorSource::None : source;
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void BoardSource::setLastUpdated(QDateTime when)
{
    if (m_lastUpdated == when)
        return;
    m_lastUpdated = std::move(when);
    Q_EMIT lastUpdatedChanged();
}

QVariantMap BoardSource::settingsDraft() const
{
    return {
        { QStringLiteral("apiURL"), m_settings.apiURL },
        { QStringLiteral("websiteURL"), m_settings.websiteURL },
        { QStringLiteral("backlogID"), m_settings.backlogID },
        { QStringLiteral("pageSize"), m_settings.pageSize },
        { QStringLiteral("timeout"), m_settings.timeout },
    };
}

QString BoardSource::connectWithDraft(const QVariantMap &draft, const QString &session)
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
