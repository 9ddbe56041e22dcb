#pragma once

#include "Errors/DisplayableError.h"

#include <QNetworkReply>

// A failure of the HTTP layer itself (no connection, time-out, TLS, a body cut
// short, cancellation), passed on with Qt's own text.
class TransportError : public DisplayableError {
public:
    TransportError(QNetworkReply::NetworkError error, QString text) : m_error(error), m_text(std::move(text))
    {
    }

    [[nodiscard]] QNetworkReply::NetworkError error() const { return m_error; }
    // Only a cancelled token ends a request this way; a time-out is TimeoutError.
    [[nodiscard]] bool isCancellation() const { return m_error == QNetworkReply::OperationCanceledError; }
    [[nodiscard]] QString message() const override { return m_text; }

private:
    QNetworkReply::NetworkError m_error;
    QString m_text;
};
