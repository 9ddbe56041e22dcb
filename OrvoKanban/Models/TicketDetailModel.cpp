/*
 * Brings one ticket to the window in stages: the saved copy, then the fetched ticket, then further
 * comment pages on request. load reads the cache and hands over to refresh; autoReload calls
 * refresh after each pause. Tickets are cut to size and compared in jobs on the serial queue, and
 * the results are published through the setters. m_checking and m_loadingComments keep refresh and
 * loadMoreComments from overlapping. The model may be destroyed during an await, so the coroutines
 * hold a QPointer to it and test that before touching members again.
 */
#include "TicketDetailModel.h"

#include "Board/CommentMerge.h"
#include "Client/KanbanError.h"
#include "Detail/CommentDocument.h"
#include "Errors/DisplayableError.h"
#include "Files/SerialQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

// The jobs for the pool and their tasks are named variables throughout: GCC 12
// destroys a temporary handed to an awaited coroutine twice.

namespace {

qsizetype commentCount(const std::optional<Ticket> &ticket)
{
    return ticket && ticket->comments ? ticket->comments->size() : 0;
}

// An empty cursor counts as none, so callers need a single test for the last page.
std::optional<QString> nextCursor(const Ticket &ticket)
{
    if (!ticket.commentsPagination || !ticket.commentsPagination->nextCursor
        || ticket.commentsPagination->nextCursor->isEmpty())
        return std::nullopt;
    return ticket.commentsPagination->nextCursor;
}

} // namespace

TicketDetailModel::TicketDetailModel(std::shared_ptr<TicketCaching> cache, TicketCacheKey key, Fetch fetch,
    FetchComments fetchComments, QObject *parent)
    : QObject(parent),
      m_cache(std::move(cache)),
      m_work(SerialQueue::make()),
      m_key(std::move(key)),
      m_fetch(std::move(fetch)),
      m_fetchComments(std::move(fetchComments))
{
    // This message stays for the model's life, as the code that could replace or clear it runs
    // only with a cache.
    if (!m_cache)
        m_cacheMessage = noCacheMessage();
}

QString TicketDetailModel::noCacheMessage()
{
    return QCoreApplication::translate(
        "TicketDetailModel", "Local cache is unavailable; using Orvo directly.");
}

// The saved copy is read only while no ticket is held. A failed read leaves its message and the
// fetch still follows; a cancelled token stops only the fetch, not the showing of the saved copy.
QCoro::Task<> TicketDetailModel::load(CancellationToken cancel)
{
    const QPointer<TicketDetailModel> self(this);
    if (!m_ticket && m_cache) {
        setChecking(true);
        // The cache object stays alive for the read even if this model goes.
        const std::shared_ptr<TicketCaching> cache = m_cache;
        const std::shared_ptr<SerialQueue> work = m_work;
        // Stays empty both when nothing was saved and when the read failed; the failure text tells
        // the two apart.
        std::optional<Held> saved;
        QString failure;
        try {
            std::optional<Ticket> read = co_await cache->read(m_key);
            // A copy saved before the page's bound, or by another program, may
            // hold far more than is shown.
            if (read) {
                auto bound = [read = std::move(*read)] {
                    Ticket held = CommentDocument::bounded(read);
                    const bool changed = !(held == read);
                    return Held { std::move(held), changed };
                };
                auto bounding = SerialQueue::perform(work, std::move(bound));
                saved = co_await std::move(bounding);
            }
        } catch (const std::exception &error) {
            failure = messageOf(error);
        }
        if (!self)
            co_return;
        if (failure.isEmpty()) {
            // Set ahead of the ticket, so a slot run by ticketChanged already reads the matching
            // flag.
            setShowingCached(saved.has_value());
            if (saved)
                setTicket(saved->ticket);
        } else {
            setCacheMessage(failure);
        }
        // The saved copy shrinks to what is shown: a refresh that brings the
        // same ticket writes nothing.
        if (saved && saved->changed) {
            co_await save(saved->ticket, false);
            if (!self)
                co_return;
        }
        // Has to be cleared before the refresh below, which returns at once while the flag is set.
        setChecking(false);
    }
    if (!cancel.isCancelled())
        co_await refresh(std::move(cancel));
}

// Replaces the ticket only after a complete fetch: on failure or cancellation the one shown stays.
QCoro::Task<> TicketDetailModel::refresh(CancellationToken cancel)
{
    // A call that comes while either operation runs is dropped, not queued. A refresh during
    // comment paging would otherwise have its ticket overwritten by a merge based on the older
    // one.
    if (m_checking || m_loadingComments)
        co_return;
    const QPointer<TicketDetailModel> self(this);
    setChecking(true);
    setError({});

    const std::shared_ptr<SerialQueue> work = m_work;
    std::optional<Held> fresh;
    QString failure;
    try {
        Ticket fetched = co_await fetchPreservingCommentPages(cancel);
        // Leaves the block with no fresh ticket and no failure text, so that stopping is not
        // reported as an error.
        if (cancel.isCancelled() || !self)
            throw QuietStop {};
        // The job gets its own copy of the shown ticket, so it never reads the model from another
        // thread. With no ticket shown yet the result counts as changed.
        auto bound = [fetched = std::move(fetched), shown = m_ticket] {
            Ticket held = CommentDocument::bounded(fetched);
            const bool changed = !shown || !(*shown == held);
            return Held { std::move(held), changed };
        };
        auto bounding = SerialQueue::perform(work, std::move(bound));
        fresh = co_await std::move(bounding);
        if (cancel.isCancelled())
            throw QuietStop {};
    } catch (const QuietStop &) {
    } catch (const std::exception &error) {
        failure = messageOf(error);
    }
    if (!self)
        co_return;
    // A ticket that arrived before the cancellation is dropped as well. The flag is cleared on
    // this path too, or later refreshes would all be turned away.
    if (!fresh || cancel.isCancelled()) {
        if (!cancel.isCancelled())
            setError(failure);
        setChecking(false);
        co_return;
    }

    if (fresh->changed)
        setTicket(fresh->ticket);
    // Also when nothing changed: the fetch has then confirmed that the saved copy is current.
    setShowingCached(false);
    setCommentsError({});
    // An unchanged ticket is not written, so an earlier cache message also stays until a changed
    // one is saved.
    if (fresh->changed && m_cache) {
        co_await save(fresh->ticket, true);
        if (!self)
            co_return;
    }
    setChecking(false);
}

// Fetches the ticket and pages on until it has as many comments as are shown now, so a refresh
// does not fold up what the user paged in. Running out of cursors or pages is no error: the ticket
// is returned with what it has.
QCoro::Task<Ticket> TicketDetailModel::fetchPreservingCommentPages(CancellationToken cancel)
{
    const QPointer<TicketDetailModel> self(this);
    const FetchComments fetchComments = m_fetchComments;
    const std::shared_ptr<SerialQueue> work = m_work;
    Ticket fresh = co_await m_fetch(cancel);
    if (!self)
        throw QuietStop {};
    // Zero when no ticket is held, in which case the loop below asks for no further page.
    const qsizetype target = commentCount(m_ticket);
    // A service that hands out a new cursor with every empty page never repeats
    // one, so the pages are also bounded: each must bring a comment not held
    // yet, and no more are asked for than the comments shown need, plus one.
    const qint64 perPage = fresh.commentsPagination && fresh.commentsPagination->perPage
            && *fresh.commentsPagination->perPage > 0
        ? *fresh.commentsPagination->perPage
        : 1;
    // With 45 comments shown and 20 per page the bound is 2 + 1 + 1 = 4. If the fresh ticket holds
    // 20 and each page adds 20, two pages reach 60 and the loop ends early. Without a usable page
    // size the divisor is 1, giving 46 here.
    const qint64 pageBound = target / perPage + (target % perPage ? 1 : 0) + 1;
    QSet<QString> seen;
    for (qint64 pages = 0; commentCount(fresh) < target && fetchComments && pages < pageBound; ++pages) {
        const std::optional<QString> cursor = nextCursor(fresh);
        // A cursor handed out twice would page for ever.
        if (!cursor || seen.contains(*cursor))
            break;
        seen.insert(*cursor);
        if (cancel.isCancelled())
            throw QuietStop {};
        CommentPage page = co_await fetchComments(*cursor, cancel);
        // Counted here because the job below moves the ticket out of fresh, which is filled again
        // only by the merged result.
        const qsizetype before = commentCount(fresh);
        auto merge = [page = std::move(page), fresh = std::move(fresh)] {
            return CommentMerge::append(page, fresh);
        };
        auto merging = SerialQueue::perform(work, std::move(merge));
        fresh = co_await std::move(merging);
        if (commentCount(fresh) == before)
            break;
    }
    co_return fresh;
}

QCoro::Task<> TicketDetailModel::loadMoreComments(CancellationToken cancel)
{
    if (m_checking || m_loadingComments || !m_ticket || !m_fetchComments)
        co_return;
    const std::optional<QString> cursor = nextCursor(*m_ticket);
    if (!cursor)
        co_return;
    const QPointer<TicketDetailModel> self(this);
    // The page is merged into the ticket its cursor came from; refresh is turned away meanwhile,
    // so that is still the one shown.
    const Ticket base = *m_ticket;
    setLoadingComments(true);
    setCommentsError({});

    std::optional<CommentPage> page;
    QString failure;
    try {
        page = co_await m_fetchComments(*cursor, cancel);
        if (cancel.isCancelled())
            throw QuietStop {};
        // A page that names its own cursor as the next would be fetched again at every request, so
        // it is refused as an invalid response.
        if (page->meta.pagination.nextCursor == cursor)
            throw KanbanError::invalidResponse();
    } catch (const QuietStop &) {
        page.reset();
    } catch (const std::exception &error) {
        page.reset();
        failure = messageOf(error);
    }
    if (!self)
        co_return;
    if (!page) {
        if (!cancel.isCancelled())
            setCommentsError(failure);
        setLoadingComments(false);
        co_return;
    }
    // Bounding comes after the merge, since the added page can take the ticket past the limit
    // again.
    auto merge = [page = std::move(*page), base] {
        Ticket held = CommentDocument::bounded(CommentMerge::append(page, base));
        const bool changed = !(held == base);
        return Held { std::move(held), changed };
    };
    auto merging = SerialQueue::perform(m_work, std::move(merge));
    const Held merged = co_await std::move(merging);
    if (!self)
        co_return;
    if (merged.changed)
        setTicket(merged.ticket);
    setShowingCached(false);
    if (m_cache) {
        co_await save(merged.ticket, false);
        if (!self)
            co_return;
    }
    setLoadingComments(false);
}

// Needs a cache: callers check m_cache first. A failed write ends up in the cache message and is
// not thrown on. Only refresh asks for the message to be cleared on success.
QCoro::Task<> TicketDetailModel::save(Ticket ticket, bool clearMessageOnSuccess)
{
    const QPointer<TicketDetailModel> self(this);
    const std::shared_ptr<TicketCaching> cache = m_cache;
    QString failure;
    try {
        co_await cache->write(std::move(ticket), m_key);
    } catch (const std::exception &error) {
        failure = messageOf(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        setCacheMessage(failure);
    else if (clearMessageOnSuccess)
        setCacheMessage({});
}

// Sleeps first, so the first refresh comes one full period after the start. The next period begins
// when a refresh has ended, so slow ones do not pile up.
QCoro::Task<> TicketDetailModel::autoReload(
    AutoReloadInterval interval, CancellationToken cancel, Sleep sleep)
{
    const std::optional<std::chrono::milliseconds> duration = interval.duration();
    if (!duration)
        co_return;
    const QPointer<TicketDetailModel> self(this);
    const std::chrono::milliseconds period = *duration;
    while (!cancel.isCancelled()) {
        if (!co_await sleep(period, cancel))
            co_return;
        if (!self || cancel.isCancelled())
            co_return;
        // If another operation is running this returns at once, and the turn is skipped until the
        // next period. A failed fetch does not end the loop.
        co_await refresh(cancel);
        if (!self)
            co_return;
    }
}

// Only ever called with a ticket known to differ: comparing on the GUI
// thread would cost what the thread pool saved.
void TicketDetailModel::setTicket(std::optional<Ticket> ticket)
{
    m_ticket = std::move(ticket);
    Q_EMIT ticketChanged();
}

// Like the setters below, it signals only a real change and stores the value first, so a slot that
// reads the property gets the new one.
void TicketDetailModel::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    Q_EMIT checkingChanged();
}

void TicketDetailModel::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void TicketDetailModel::setCacheMessage(const QString &message)
{
    if (m_cacheMessage == message)
        return;
    m_cacheMessage = message;
    Q_EMIT cacheMessageChanged();
}

void TicketDetailModel::setShowingCached(bool showing)
{
    if (m_showingCached == showing)
        return;
    m_showingCached = showing;
    Q_EMIT showingCachedChanged();
}

void TicketDetailModel::setLoadingComments(bool loading)
{
    if (m_loadingComments == loading)
        return;
    m_loadingComments = loading;
    Q_EMIT loadingCommentsChanged();
}

void TicketDetailModel::setCommentsError(const QString &error)
{
    if (m_commentsError == error)
        return;
    m_commentsError = error;
    Q_EMIT commentsErrorChanged();
}
