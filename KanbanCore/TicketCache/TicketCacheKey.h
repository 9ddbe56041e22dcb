#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Names one ticket of one account on one service, both in the ticket cache and
// as the image namespace of that ticket: a SHA-256 digest in 64 lower-case hex
// digits. Persisted in every user's cache, so the digest input may never change.
struct TicketCacheKey {
    TicketCacheKey(const QUrl &apiURL, const QString &account, qint64 backlogID, qint64 ticketID);

    // The exact bytes that are hashed: the JSON array of the four texts, with
    // "/" escaped and non-ASCII as raw UTF-8.
    [[nodiscard]] static QByteArray digestInput(
        const QUrl &apiURL, const QString &account, qint64 backlogID, qint64 ticketID);

    QString digest;

    bool operator==(const TicketCacheKey &) const = default;
};
