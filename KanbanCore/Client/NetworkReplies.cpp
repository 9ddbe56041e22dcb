#include "NetworkReplies.h"

#include "KanbanError.h"
#include "Logging/LoggingCategories.h"
#include "TlsTrust.h"
#include "TransportError.h"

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
    std::optional<qint64> maximumBodyBytes)
{
    if (cancel.isCancelled())
        throw TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    // Our own bound holds the inflated body. Qt's check of the inflation ratio
    // would stop a compressed answer first and hand on the part inflated so far,
    // which then reads as broken JSON.
    if (maximumBodyBytes)
        request.setDecompressedSafetyCheckThreshold(-1);

    // The path only: a query or the headers may carry what must not be logged.
    const QString path = request.url().path();
    qCDebug(lcClient, "GET %s", qUtf8Printable(path));
    QElapsedTimer elapsed;
    elapsed.start();
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(request));
    if (CancellationState *state = cancel.state())
        QObject::connect(state, &CancellationState::cancelled, reply.get(), &QNetworkReply::abort);

    // With a limit the body is taken out of the reply as it arrives, so that an
    // oversized one is dropped as soon as it shows, not after it was all read.
    QByteArray body;
    bool bodyTooLarge = false;
    QMetaObject::Connection onHeaders;
    QMetaObject::Connection onData;
    if (maximumBodyBytes) {
        QNetworkReply *const r = reply.get();
        const qint64 limit = *maximumBodyBytes;
        // abort() finishes the reply at once, which may resume and end this
        // coroutine: nothing may touch its locals after that call.
        const auto stop = [r, &body, &bodyTooLarge] {
            body.clear();
            bodyTooLarge = true;
            r->abort();
        };
        onHeaders = QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, limit, &body, stop] {
            const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid() && announced.toLongLong() > limit)
                stop();
            else if (announced.isValid())
                body.reserve(qsizetype(announced.toLongLong()));
        });
        // Straight into the body: each byte is copied once. A body of tens of
        // megabytes, taken out of the reply a few at a time and each time
        // copied twice, kept the GUI thread from its other work for 150 ms.
        onData = QObject::connect(r, &QNetworkReply::readyRead, r, [r, limit, &body, stop] {
            const qint64 available = r->bytesAvailable();
            if (body.size() + available > limit) {
                stop();
                return;
            }
            const qsizetype at = body.size();
            body.resize(at + qsizetype(available));
            const qint64 read = r->read(body.data() + at, available);
            body.resize(at + qsizetype(std::max<qint64>(read, 0)));
        });
        // The transfer waits for the reply to be read, so one turn of the
        // event loop takes at most this much of the body.
        r->setReadBufferSize(readBufferBytes);
    }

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
    // Our own abort for an oversized body is neither a failure nor a cancellation.
    if (!bodyTooLarge) {
        // Qt 6.4 ends a transfer time-out as if the request had been cancelled;
        // only our own token cancels, so anything else is the time-out it is.
        if (error == QNetworkReply::OperationCanceledError && !cancel.isCancelled())
            throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("Network operation timed out"));
        if (error != QNetworkReply::NoError && !isStatusAnswer(error, status))
            throw TransportError(error, reply->errorString());
    }
    if (!status.isValid())
        throw KanbanError::invalidResponse();

    Answer answer;
    answer.status = status.toInt();
    if (maximumBodyBytes) {
        if (!bodyTooLarge) {
            body += reply->readAll();
            if (body.size() > *maximumBodyBytes) {
                body.clear();
                bodyTooLarge = true;
            }
        }
        answer.body = std::move(body);
        answer.bodyTooLarge = bodyTooLarge;
    } else {
        answer.body = reply->readAll();
    }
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
