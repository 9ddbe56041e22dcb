#include "TicketCacheKey.h"

#include "Wire/JsonWriter.h"

#include <QCryptographicHash>

TicketCacheKey::TicketCacheKey(const QUrl &apiURL, const QString &account, qint64 backlogID, qint64 ticketID)
    : digest(QString::fromLatin1(QCryptographicHash::hash(
        digestInput(apiURL, account, backlogID, ticketID), QCryptographicHash::Sha256)
                                     .toHex()))
{
}

QByteArray TicketCacheKey::digestInput(
    const QUrl &apiURL, const QString &account, qint64 backlogID, qint64 ticketID)
{
    JsonWriter writer(JsonWriter::Slashes::Escaped);
    writer.beginArray();
    // The URL as it was given, percent-encoded: a trailing "/" or another
    // letter case in the path is another service address, so another key.
    writer.value(apiURL.toString(QUrl::FullyEncoded));
    // The same person signs in as Ann@X and ann@x.
    writer.value(account.toLower());
    writer.value(QString::number(backlogID));
    writer.value(QString::number(ticketID));
    writer.endArray();
    return writer.json();
}
