#include "NetworkReplies.h"

#include "BoundedBody.h"
#include "KanbanError.h"
#include "Logging/LoggingCategories.h"
#include "TlsTrust.h"
#include "TransportError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace NetworkReplies {

namespace {

// What one turn of the event loop reads of a body at most.
constexpr qint64 readBufferBytes = qint64(1) * 1024 * 1024;

struct DeleteLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Qt's error codes for an answer that arrived with a status outside 2xx; any
// other error means the exchange itself failed.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

// An answer whose status the caller maps itself. Qt files some statuses under
// errors of the exchange (407 is ProxyAuthenticationRequiredError), so any
// status outside 2xx counts, whatever the error is called. Not so a 2xx answer
// with an error (it was cut short), nor a redirect that Qt refused to follow
// (the redirect is the answer Qt had; the failure is in following it).
bool isStatusAnswer(QNetworkReply::NetworkError error, const QVariant &status)
{
    if (!status.isValid())
        return false;
    const int code = status.toInt();
    if (code >= 200 && code <= 299)
        return false;
    if (isStatusError(error))
        return true;
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        return false;
    return true;
}

} // namespace

void applyTransport(QNetworkRequest &request, double timeoutSeconds)
{
    const double milliseconds = std::ceil(timeoutSeconds * 1000.0);
    request.setTransferTimeout(milliseconds >= double(INT_MAX) ? INT_MAX : int(milliseconds));
    request.setSslConfiguration(TlsTrust::configuration());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

QCoro::Task<Answer> fetch(QNetworkAccessManager &manager, QNetworkRequest request, CancellationToken cancel,
    qint64 maximumBodyBytes)
{
    if (cancel.isCancelled())
        throw TransportError(QNetworkReply::OperationCanceledError,
            QCoreApplication::translate("TransportError", "Operation canceled"));
    // Asking for the encodings ourselves leaves the body to us as sent, so
    // that the bound can count it as it is inflated, a step at a time.
    request.setRawHeader("Accept-Encoding", BoundedBody::acceptedEncodings);

    // The path only: a query or the headers may carry what must not be logged.
    const QString path = request.url().path();
    qCDebug(lcClient, "GET %s", qUtf8Printable(path));
    QElapsedTimer elapsed;
    elapsed.start();
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(request));
    // Qt's network thread stops reading from the socket once this much waits
    // to be taken. Without it a fast sender's bytes piled up between the
    // threads ahead of the bound: the program peaked 70 MB higher on an
    // answer without end.
    reply->setReadBufferSize(readBufferBytes);
    if (CancellationState *state = cancel.state())
        QObject::connect(state, &CancellationState::cancelled, reply.get(), &QNetworkReply::abort);

    // The body is taken out of the reply as it arrives, so that an oversized
    // one is dropped as soon as it shows, not after it was all read.
    BoundedBody body(maximumBodyBytes);
    QNetworkReply *const r = reply.get();
    // abort() finishes the reply at once, which may resume and end this
    // coroutine: nothing may touch its locals after that call.
    const QMetaObject::Connection onHeaders
        = QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, &body, maximumBodyBytes] {
              body.setEncoding(r->rawHeader("Content-Encoding"));
              const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
              if (announced.isValid() && announced.toLongLong() > maximumBodyBytes)
                  body.refuse();
              if (body.isRefused())
                  r->abort();
          });
    const QMetaObject::Connection onData = QObject::connect(r, &QNetworkReply::readyRead, r, [r, &body] {
        if (!body.take(*r))
            r->abort();
    });

    co_await reply.get();
    QObject::disconnect(onHeaders);
    QObject::disconnect(onData);

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The error's code, not its text: Qt's text names the whole address.
    if (error == QNetworkReply::NoError)
        qCDebug(lcClient, "GET %s: status %s, %lld ms", qUtf8Printable(path), qPrintable(status.toString()),
            qint64(elapsed.elapsed()));
    else
        qCDebug(lcClient, "GET %s: status %s, network error %d, %lld ms", qUtf8Printable(path),
            status.isValid() ? qPrintable(status.toString()) : "none", int(error), qint64(elapsed.elapsed()));
    // Our own abort for a refused body is neither a failure nor a cancellation.
    if (!body.isRefused()) {
        // Qt 6.4 ends a transfer time-out as if the request had been cancelled;
        // only our own token cancels, so anything else is the time-out it is.
        if (error == QNetworkReply::OperationCanceledError && !cancel.isCancelled())
            throw TransportError(QNetworkReply::TimeoutError,
                QCoreApplication::translate("TransportError", "Network operation timed out"));
        if (error != QNetworkReply::NoError && !isStatusAnswer(error, status))
            throw TransportError(error, reply->errorString());
    }
    if (!status.isValid())
        throw KanbanError::invalidResponse();

    Answer answer;
    answer.status = status.toInt();
    body.setEncoding(reply->rawHeader("Content-Encoding"));
    if (body.take(*reply))
        body.finish();
    answer.body = body.takeBytes();
    answer.bodyRefused = body.isRefused();
    answer.mimeType = reply->header(QNetworkRequest::ContentTypeHeader)
                          .toString()
                          .section(u';', 0, 0)
                          .trimmed()
                          .toLower();
    answer.location = reply->rawHeader("Location");
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader); length.isValid())
        answer.contentLength = length.toLongLong();
    co_return answer;
}

} // namespace NetworkReplies
