/*
 * Fetches one ticket and its comments in coroutines: load shows the saved copy and then calls
 * refresh, which replaces it with the service's; loadMoreComments appends one page, and autoReload
 * repeats refresh. m_checking and m_loadingComments serve as locks: refresh and loadMoreComments
 * return at once while either is set, so neither overwrites the other's ticket. A path that sets a
 * flag must clear it again while the model lives. The model may be destroyed during any wait, so
 * code that touches members after a co_await first checks a QPointer.
 */
#include "TicketDetailModel.h"

#include "Board/CommentMerge.h"
#include "Client/KanbanError.h"
#include "Errors/DisplayableError.h"

#include <QPointer>
#include <QSet>

namespace {

// Thrown when the calling task was cancelled between two waits.
struct Cancelled { };

qsizetype commentCount(const std::optional<Ticket> &ticket)
{
    return ticket && ticket->comments ? ticket->comments->size() : 0;
}

std::optional<QString> nextCursor(const Ticket &ticket)
{
    // A missing and an empty cursor both mean that no further page exists.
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
      m_key(std::move(key)),
      m_fetch(std::move(fetch)),
      m_fetchComments(std::move(fetchComments))
{
    // Without a cache nothing is read or saved, so this message stays for the life of the model.
    if (!m_cache)
        m_cacheMessage = noCacheMessage();
}

QString TicketDetailModel::noCacheMessage()
{
    return QStringLiteral("Local cache is unavailable; using Orvo directly.");
}

QCoro::Task<> TicketDetailModel::load(CancellationToken cancel)
{
    const QPointer<TicketDetailModel> self(this);
    // The cache is read only while no ticket is held; a later load goes straight to refresh.
    if (!m_ticket && m_cache) {
        setChecking(true);
        // The cache object stays alive for the read even if this model goes.
        const std::shared_ptr<TicketCaching> cache = m_cache;
        std::optional<Ticket> saved;
        QString failure;
        try {
            saved = co_await cache->read(m_key);
        } catch (const std::exception &error) {
            failure = messageOf(error);
        }
        if (!self)
            co_return;
        if (failure.isEmpty()) {
            setShowingCached(saved.has_value());
            setTicket(std::move(saved));
        } else {
            setCacheMessage(failure);
        }
        // Has to be cleared before refresh, which would otherwise take the model for busy and
        // return without fetching.
        setChecking(false);
    }
    if (!cancel.isCancelled())
        co_await refresh(std::move(cancel));
}

QCoro::Task<> TicketDetailModel::refresh(CancellationToken cancel)
{
    if (m_checking || m_loadingComments)
        co_return;
    const QPointer<TicketDetailModel> self(this);
    setChecking(true);
    setError({});

    std::optional<Ticket> fresh;
    QString failure;
    try {
        fresh = co_await fetchPreservingCommentPages(cancel);
        if (cancel.isCancelled())
            throw Cancelled {};
    } catch (const Cancelled &) {
    } catch (const std::exception &error) {
        failure = messageOf(error);
    }
    if (!self)
        co_return;
    // Cancelling can leave a value in fresh, since the check above comes after the assignment, so
    // the token is asked as well. A cancelled refresh keeps the shown ticket and reports no error.
    if (!fresh || cancel.isCancelled()) {
        if (!cancel.isCancelled())
            setError(failure);
        setChecking(false);
        co_return;
    }

    // An equal ticket is neither announced nor written again, but it still ends the cached state,
    // as the service has confirmed it.
    const bool changed = !m_ticket || !(*m_ticket == *fresh);
    if (changed)
        setTicket(*fresh);
    setShowingCached(false);
    setCommentsError({});
    if (changed && m_cache) {
        // The checking flag stays set during the write, so no other refresh or comment page can
        // start a second write meanwhile.
        co_await save(*fresh, true);
        if (!self)
            co_return;
    }
    setChecking(false);
}

QCoro::Task<Ticket> TicketDetailModel::fetchPreservingCommentPages(CancellationToken cancel)
{
    const QPointer<TicketDetailModel> self(this);
    // Copied into the coroutine, so that the function outlives the model while pages are awaited.
    const FetchComments fetchComments = m_fetchComments;
    Ticket fresh = co_await m_fetch(cancel);
    if (!self)
        throw Cancelled {};
    // The fetched ticket may carry fewer comments than are shown now; pages are added until it has
    // at least as many, so a refresh does not shrink the list.
    const qsizetype target = commentCount(m_ticket);
    // A service that hands out a new cursor with every empty page never repeats
    // one, so the pages are also bounded: each must bring a comment not held
    // yet, and no more are asked for than the comments shown need, plus one.
    const qint64 perPage = fresh.commentsPagination && fresh.commentsPagination->perPage
            && *fresh.commentsPagination->perPage > 0
        ? *fresh.commentsPagination->perPage
        : 1;
    // With 45 comments shown and 20 a page this is 2 + 1 + 1 = 4 pages; with 40 it is 2 + 0 + 1 =
    // 3. Without a usable page size, 45 comments allow 46 pages.
    const qint64 pageBound = target / perPage + (target % perPage ? 1 : 0) + 1;
    QSet<QString> seen;
    for (qint64 pages = 0; commentCount(fresh) < target && fetchComments && pages < pageBound; ++pages) {
        const std::optional<QString> cursor = nextCursor(fresh);
        // A cursor handed out twice would page for ever.
        if (!cursor || seen.contains(*cursor))
            break;
        seen.insert(*cursor);
        if (cancel.isCancelled())
            throw Cancelled {};
        const CommentPage page = co_await fetchComments(*cursor, cancel);
        const qsizetype before = commentCount(fresh);
        fresh = CommentMerge::append(page, fresh);
        // A page that adds nothing ends the paging without an error, and what was gathered so far
        // is returned.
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
    // A copy, so the page is merged into the very ticket whose cursor was asked for.
    const Ticket base = *m_ticket;
    setLoadingComments(true);
    setCommentsError({});

    std::optional<CommentPage> page;
    QString failure;
    try {
        page = co_await m_fetchComments(*cursor, cancel);
        if (cancel.isCancelled())
            throw Cancelled {};
        // The same cursor again would make the next call fetch this page once more, so the page is
        // dropped and reported as a failure. An absent next cursor differs from the one sent and
        // passes as the last page.
        if (page->meta.pagination.nextCursor == cursor)
            throw KanbanError::invalidResponse();
    } catch (const Cancelled &) {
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
    const Ticket merged = CommentMerge::append(*page, base);
    setTicket(merged);
    setShowingCached(false);
    if (m_cache) {
        // False leaves an earlier cache message standing; only a refresh that saves a changed
        // ticket clears it.
        co_await save(merged, false);
        if (!self)
            co_return;
    }
    setLoadingComments(false);
}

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
    // A failed write only sets the message; the ticket in memory stays shown.
    if (!failure.isEmpty())
        setCacheMessage(failure);
    else if (clearMessageOnSuccess)
        setCacheMessage({});
}

QCoro::Task<> TicketDetailModel::autoReload(
    AutoReloadInterval interval, CancellationToken cancel, Sleep sleep)
{
    const std::optional<std::chrono::milliseconds> duration = interval.duration();
    if (!duration)
        co_return;
    const QPointer<TicketDetailModel> self(this);
    const std::chrono::milliseconds period = *duration;
    while (!cancel.isCancelled()) {
        // The wait comes first, so the first refresh runs one period after the start. The next
        // period begins only when refresh has returned, so slow fetches do not pile up, and a turn
        // that finds the model busy is skipped.
        if (!co_await sleep(period, cancel))
            co_return;
        if (!self || cancel.isCancelled())
            co_return;
        co_await refresh(cancel);
        if (!self)
            co_return;
    }
}

void TicketDetailModel::setTicket(std::optional<Ticket> ticket)
{
    if (m_ticket == ticket)
        return;
    // Stored before the signal, because listeners read the ticket back from the model; the setters
    // below keep the same order.
    m_ticket = std::move(ticket);
    Q_EMIT ticketChanged();
}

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
