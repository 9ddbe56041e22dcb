/*
 * Reads boards, tickets, comments and attachments from the service, each as a coroutine. API reads
 * share one path: a query is built, sent with the session cookie, its status mapped to an error or
 * a body, and the body decoded into a record. Attachments take another path that follows redirects
 * itself and decides for each address whether the cookie goes along. The coroutines that send
 * requests work on their own copy of the client, so a request neither depends on the caller's
 * object staying alive nor notices a change of backlog.
 */
#include "OrvoClient.h"

#include "AttachmentLocation.h"
#include "Files/SerialQueue.h"
#include "KanbanError.h"
#include "NetworkReplies.h"
#include "Wire/WireDecoder.h"

namespace {

// Decodes on the thread that resumes it, which suits short answers. A failed request throws again
// from the co_await, so the decoder only sees bodies of successful answers.
template<typename Record> QCoro::Task<Record> decoded(QCoro::Task<QByteArray> body)
{
    const QByteArray bytes = co_await std::move(body);
    co_return WireDecoder::decode<Record>(bytes);
}

// The same on the thread pool: a board, a ticket or a comment page may run
// to the answer bound of 64 MiB, whose reading takes the GUI thread far longer
// than a frame (a board of 20,000 tickets, 50 ms of every automatic reload).
// (One queue each: answers of different tickets read side by side.)
template<typename Record> QCoro::Task<Record> decodedAside(QCoro::Task<QByteArray> body)
{
    const QByteArray bytes = co_await std::move(body);
    // Job and task are named: GCC 12 destroys a temporary handed to an
    // awaited coroutine twice.
    auto job = [bytes] { return WireDecoder::decode<Record>(bytes); };
    auto decoding = SerialQueue::perform(SerialQueue::make(), std::move(job));
    co_return co_await std::move(decoding);
}

constexpr int maximumRedirects = 5;

// Other 3xx statuses, such as 304, name no new address to follow and end as HTTP errors in
// download().
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Takes the ticket out of its response envelope, so callers of ticket() get the bare record.
QCoro::Task<Ticket> ticketOf(QCoro::Task<TicketResponse> response)
{
    co_return (co_await std::move(response)).data;
}

} // namespace

// Without a manager passed in, the client makes its own; copies of the client then share it.
OrvoClient::OrvoClient(OrvoConfiguration configuration, SessionCredential credential,
    std::shared_ptr<QNetworkAccessManager> networkAccess)
    : m_configuration(std::move(configuration)),
      m_credential(std::move(credential)),
      m_networkAccess(networkAccess ? std::move(networkAccess) : makeNetworkAccess())
{
}

std::shared_ptr<QNetworkAccessManager> OrvoClient::makeNetworkAccess()
{
    auto *manager = new QNetworkAccessManager;
    // get() sets no redirect policy itself, so under this one a redirected API call comes back
    // with its 3xx status and ends as KanbanError::http().
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // fetch() deletes each reply itself and still reads from it after it has finished.
    manager->setAutoDeleteReplies(false);
    // Replies may still be delivering their signals when the last client copy
    // goes away; deleting the manager later keeps it alive through them.
    return std::shared_ptr<QNetworkAccessManager>(
        manager, [](QNetworkAccessManager *m) { m->deleteLater(); });
}

// Leaves this client as it is and shares its credential and network manager with the new one.
// Requests already running keep the old backlog.
OrvoClient OrvoClient::selectingBacklog(qint64 backlogID) const
{
    return OrvoClient(OrvoConfiguration::make(m_configuration.apiURL(), backlogID, m_configuration.pageSize(),
                          m_configuration.timeout()),
        m_credential, m_networkAccess);
}

// The part of the query that board() and column() have in common. A filter that is not set adds no
// item at all, rather than one with an empty value.
QList<QueryItem> OrvoClient::filters(const BoardFilters &filters) const
{
    QList<QueryItem> items;
    items.append({ QStringLiteral("q[backlog_id_eq]"), QString::number(m_configuration.backlogID()) });
    items.append({ QStringLiteral("order"), QStringLiteral("position_asc") });
    if (filters.hideDone)
        items.append({ QStringLiteral("q[status_not_eq]"), QStringLiteral("done") });
    if (auto search = TicketSearch::queryItem(filters.search))
        items.append(*search);
    if (filters.assignee)
        items.append({ QStringLiteral("q[assignee_id_in][]"), QString::number(*filters.assignee) });
    return items;
}

QCoro::Task<BacklogsResponse> OrvoClient::backlogs(
    qint64 page, QList<qint64> bookmarkedIDs, CancellationToken cancel) const
{
    QList<QueryItem> query { { QStringLiteral("page"), QString::number(page) },
        { QStringLiteral("per_page"), QStringLiteral("12") } };
    // Each id becomes an item of its own under the same name: ids 3 and 8 on page 1 give page=1,
    // per_page=12, bookmarked_ids[]=3, bookmarked_ids[]=8, before escaping.
    for (const qint64 id : std::as_const(bookmarkedIDs))
        query.append({ QStringLiteral("bookmarked_ids[]"), QString::number(id) });
    return decoded<BacklogsResponse>(get(*this, QStringLiteral("backlogs"), query, std::move(cancel)));
}

QCoro::Task<BoardResponse> OrvoClient::board(BoardFilters filters, CancellationToken cancel) const
{
    QList<QueryItem> query = this->filters(filters);
    query.append({ QStringLiteral("view_mode"), QStringLiteral("board") });
    query.append({ QStringLiteral("board_per_page"), QString::number(m_configuration.pageSize()) });
    return decodedAside<BoardResponse>(get(*this, QStringLiteral("tickets"), query, std::move(cancel)));
}

// Asks for one page of one status, with the same filters and page size as board(), and decodes
// into the same record type.
QCoro::Task<BoardResponse> OrvoClient::column(
    QString status, qint64 page, BoardFilters filters, CancellationToken cancel) const
{
    QList<QueryItem> query = this->filters(filters);
    query.append({ QStringLiteral("q[status_eq]"), status });
    query.append({ QStringLiteral("page"), QString::number(page) });
    query.append({ QStringLiteral("per_page"), QString::number(m_configuration.pageSize()) });
    return decodedAside<BoardResponse>(get(*this, QStringLiteral("tickets"), query, std::move(cancel)));
}

QCoro::Task<Ticket> OrvoClient::ticket(qint64 ticketID, CancellationToken cancel) const
{
    return ticketOf(decodedAside<TicketResponse>(
        get(*this, QStringLiteral("tickets/") + QString::number(ticketID), {}, std::move(cancel))));
}

QCoro::Task<CommentPage> OrvoClient::comments(qint64 ticketID, QString cursor, CancellationToken cancel) const
{
    // The cursor is sent even when it is empty, as an item without a value.
    const QList<QueryItem> query { { QStringLiteral("ticket_id"), QString::number(ticketID) },
        { QStringLiteral("cursor"), cursor } };
    return decodedAside<CommentPage>(get(*this, QStringLiteral("ticket_comments"), query, std::move(cancel)));
}

QUrl OrvoClient::url(const QString &path, const QList<QueryItem> &query) const
{
    QUrl url = m_configuration.apiURL();
    // Taken encoded, so an escape such as %2F in the configured path survives; a decoded path
    // would turn it into a separator.
    QString base = url.path(QUrl::FullyEncoded);
    // Base "/api" and path "tickets/7" give "/api/tickets/7"; without the added slash they would
    // run together as "/apitickets/7".
    if (!base.endsWith(u'/'))
        base += u'/';
    url.setPath(base + path, QUrl::StrictMode);
    if (!query.isEmpty()) {
        // Everything but the unreserved characters is escaped, so brackets,
        // "+" and "&" in a search reach the service as typed.
        QByteArray encoded;
        for (const auto &[name, value] : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        // The text is escaped already and pure ASCII, so Latin-1 loses nothing. A value "a&b" goes
        // in as "a%26b" and stays one value.
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

// Parameters are taken by value because the coroutine goes on after its caller has returned;
// references could dangle across the co_await.
QCoro::Task<QByteArray> OrvoClient::get(
    OrvoClient client, QString path, QList<QueryItem> query, CancellationToken cancel)
{
    // A session known to be over fails here without a request. Being thrown inside the coroutine,
    // the error reaches the caller when the task is awaited.
    if (client.m_credential.isExpiredNow())
        throw KanbanError::expiredSession();

    QNetworkRequest request(client.url(path, query));
    NetworkReplies::applyTransport(request, client.m_configuration.timeout());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Ticket-Payload", "compact");
    // applyTransport() has switched the cookie jar off, so this header is the only source of
    // cookies.
    request.setRawHeader("Cookie", client.m_credential.cookie().toUtf8());

    const NetworkReplies::Answer answer
        = co_await NetworkReplies::fetch(*client.m_networkAccess, request, cancel, maximumAnswerBytes);
    // The status is judged before the body: a 401 whose body was refused still reports the expired
    // session, not an invalid response.
    if (answer.status == 401 || answer.status == 403)
        throw KanbanError::expiredSession();
    if (answer.status < 200 || answer.status > 299)
        throw KanbanError::http(answer.status);
    if (answer.bodyRefused)
        throw KanbanError::invalidResponse();
    co_return answer.body;
}

QCoro::Task<QByteArray> OrvoClient::attachment(
    TicketAttachment attachment, qint64 maximumBytes, CancellationToken cancel) const
{
    return download(*this, std::move(attachment), maximumBytes, std::move(cancel));
}

// The cookie goes only to the origin of the API. Expiry is checked only there too, so an image on
// another host can still load after the session has run out.
QNetworkRequest OrvoClient::attachmentRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    NetworkReplies::applyTransport(request, m_configuration.timeout());
    // Qt would copy this request's headers onto a redirect it followed itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "image/*");
    if (AttachmentLocation::sharesOrigin(url, m_configuration.apiURL())) {
        if (m_credential.isExpiredNow())
            throw KanbanError::expiredSession();
        request.setRawHeader("Cookie", m_credential.cookie().toUtf8());
    }
    return request;
}

QCoro::Task<QByteArray> OrvoClient::download(
    OrvoClient client, TicketAttachment attachment, qint64 maximumBytes, CancellationToken cancel)
{
    // A negative maximum admits no body at all, whatever size is announced, so
    // asking would only cost a request.
    const bool sizeAcceptable
        = maximumBytes >= 0 && (!attachment.byteSize || *attachment.byteSize <= maximumBytes);
    // An attachment that announces no size passes, since fetch() bounds what really arrives. A
    // maximum of 0 passes as well but can't succeed: any byte is refused and an empty body is
    // rejected below.
    if (!attachment.isImage() || !attachment.url || !sizeAcceptable)
        throw KanbanError::invalidResponse();

    QUrl url = AttachmentLocation::resolve(*attachment.url, client.m_configuration.apiURL());
    int redirects = 0;
    while (true) {
        // The request is built anew for each hop, so a redirect to another host travels without
        // the cookie, and one back to the API's origin gets it again.
        const NetworkReplies::Answer answer = co_await NetworkReplies::fetch(
            *client.m_networkAccess, client.attachmentRequest(url), cancel, maximumBytes);
        // Qt drops a header line with an empty value, so an empty Location is no Location.
        if (isRedirect(answer.status) && !answer.location.isEmpty()) {
            // A relative Location counts from the address that sent it, not from the API URL, and
            // has to pass the same https checks as the first address.
            QUrl next = AttachmentLocation::resolve(QString::fromUtf8(answer.location), url);
            // Five redirects are followed, which makes six requests at most; a sixth redirect ends
            // the download.
            if (redirects == maximumRedirects)
                throw KanbanError::invalidResponse();
            ++redirects;
            url = std::move(next);
            continue;
        }
        // Unlike in get(), 401 and 403 stay plain HTTP errors here, since the answer may come from
        // another host. A redirect without a Location ends here too.
        if (answer.status < 200 || answer.status > 299)
            throw KanbanError::http(answer.status);
        if (!answer.mimeType.startsWith(u"image/") || answer.bodyRefused || answer.body.isEmpty()
            || answer.body.size() > maximumBytes)
            throw KanbanError::invalidResponse();
        co_return answer.body;
    }
}
