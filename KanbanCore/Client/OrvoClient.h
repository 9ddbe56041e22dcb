#pragma once

#include "BoardFilters.h"
#include "Cancellation.h"
#include "OrvoConfiguration.h"
#include "Records/BacklogsResponse.h"
#include "Records/BoardResponse.h"
#include "Records/CommentPage.h"
#include "Records/TicketAttachment.h"
#include "SessionCredential.h"
#include "TicketSearch.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <memory>

// The only component that talks to the Orvo service; every operation is a GET.
// An immutable value: copies share one network manager (one connection pool per
// sign-in). Failures are thrown: KanbanError, TransportError or DecodingError.
class OrvoClient {
public:
    // Without a network manager a new in-memory one is made that follows no redirect.
    OrvoClient(OrvoConfiguration configuration, SessionCredential credential,
        std::shared_ptr<QNetworkAccessManager> networkAccess = {});

    [[nodiscard]] const OrvoConfiguration &configuration() const { return m_configuration; }
    [[nodiscard]] const SessionCredential &credential() const { return m_credential; }
    [[nodiscard]] const std::shared_ptr<QNetworkAccessManager> &networkAccess() const
    {
        return m_networkAccess;
    }

    // Same network manager and credential, another backlog; throws invalidConfiguration.
    [[nodiscard]] OrvoClient selectingBacklog(qint64 backlogID) const;

    [[nodiscard]] QCoro::Task<BacklogsResponse> backlogs(
        qint64 page, QList<qint64> bookmarkedIDs, CancellationToken cancel = {}) const;
    // The first page of every column.
    [[nodiscard]] QCoro::Task<BoardResponse> board(BoardFilters filters, CancellationToken cancel = {}) const;
    // One page of one column.
    [[nodiscard]] QCoro::Task<BoardResponse> column(
        QString status, qint64 page, BoardFilters filters, CancellationToken cancel = {}) const;
    [[nodiscard]] QCoro::Task<Ticket> ticket(qint64 ticketID, CancellationToken cancel = {}) const;
    [[nodiscard]] QCoro::Task<CommentPage> comments(
        qint64 ticketID, QString cursor, CancellationToken cancel = {}) const;
    // The bytes of an image attachment of at most maximumBytes. Follows up to five
    // redirects itself; the session cookie goes only to the API's own origin.
    // Throws KanbanError (invalidResponse for anything unusable) or TransportError.
    [[nodiscard]] QCoro::Task<QByteArray> attachment(
        TicketAttachment attachment, qint64 maximumBytes, CancellationToken cancel = {}) const;

    // The address of an API path with its query, as requests use it.
    [[nodiscard]] QUrl url(const QString &path, const QList<QueryItem> &query) const;

    // The manager every client of one sign-in shares: nothing on disk, no redirect followed.
    [[nodiscard]] static std::shared_ptr<QNetworkAccessManager> makeNetworkAccess();

    // The most one API answer may hold. A ticket may carry an image inline as
    // a data: URL of up to 35 MiB (the most the image store decodes), a board
    // page of many wide columns runs to a few MiB; 64 MiB holds either with
    // room to spare and still bounds what a body without end can make us hold.
    static constexpr qint64 maximumAnswerBytes = qint64(64) * 1024 * 1024;

    // The GET every API operation goes through; the body of a 2xx answer. A
    // body announced or grown (as inflated) past maximumAnswerBytes is dropped unread:
    // KanbanError::invalidResponse().
    static QCoro::Task<QByteArray> get(
        OrvoClient client, QString path, QList<QueryItem> query, CancellationToken cancel);

private:
    [[nodiscard]] QList<QueryItem> filters(const BoardFilters &filters) const;
    // One hop of an attachment download: a fresh request, so that nothing of an
    // earlier hop (its cookie above all) carries over. Throws expiredSession.
    [[nodiscard]] QNetworkRequest attachmentRequest(const QUrl &url) const;
    static QCoro::Task<QByteArray> download(
        OrvoClient client, TicketAttachment attachment, qint64 maximumBytes, CancellationToken cancel);

    OrvoConfiguration m_configuration;
    SessionCredential m_credential;
    std::shared_ptr<QNetworkAccessManager> m_networkAccess;
};
