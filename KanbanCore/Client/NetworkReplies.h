#pragma once

#include "Cancellation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <optional>

// The one place where a request meets Qt's network layer: status codes are
// read from the answer (Qt reports 4xx and 5xx as errors, the client maps them
// itself), everything else that goes wrong is a TransportError.
namespace NetworkReplies {

struct Answer {
    int status = 0;
    QByteArray body;
    QString mimeType; // Content-Type without parameters, lower case
    QByteArray location; // Location header as sent, empty when none
    std::optional<qint64> contentLength;
    // The body went past fetch's limit (announced, received or inflated), came
    // in an encoding that was not asked for or as a broken compressed stream:
    // reading stopped, the reply was aborted and body is empty. Status and
    // headers are as received.
    bool bodyRefused = false;
};

// Time-out, TLS trust and no cookie jar in either direction: the callers set
// the Cookie header themselves.
void applyTransport(QNetworkRequest &request, double timeoutSeconds);

// Throws TransportError, or KanbanError::invalidResponse() for an answer that
// is not HTTP. The request asks for gzip or deflate and the body comes back
// inflated. A body longer than maximumBodyBytes (counted as inflated) is never
// held in memory: the transfer stops there and the answer comes back with
// bodyRefused instead.
QCoro::Task<Answer> fetch(QNetworkAccessManager &manager, QNetworkRequest request, CancellationToken cancel,
    qint64 maximumBodyBytes);

} // namespace NetworkReplies
