#include "SavedBoard.h"

#include "Client/TicketSearch.h"
#include "Wire/JsonWriter.h"

#include <QCryptographicHash>

namespace {

QString digestOf(const QStringList &texts)
{
    JsonWriter writer(JsonWriter::Slashes::Escaped);
    writer.beginArray();
    for (const QString &text : texts)
        writer.value(text);
    writer.endArray();
    return QString::fromLatin1(QCryptographicHash::hash(writer.json(), QCryptographicHash::Sha256).toHex());
}

} // namespace

SavedBoardKey::SavedBoardKey(
    const QUrl &apiURL, const QString &account, qint64 backlogID, const BoardFilters &filters)
    : owner(ownerDigest(apiURL.host(), account)), host(hostDigest(apiURL.host()))
{
    // The search as the service receives it: " 42" and "042" list the same tickets.
    const std::optional<QueryItem> search = TicketSearch::queryItem(filters.search);
    digest = digestOf({ QStringLiteral("board"), apiURL.toString(QUrl::FullyEncoded), account.toLower(),
        QString::number(backlogID), search ? search->first : QString(), search ? search->second : QString(),
        filters.assignee ? QString::number(*filters.assignee) : QString(),
        filters.hideDone ? QStringLiteral("hideDone") : QString() });
}

QString SavedBoardKey::ownerDigest(const QString &host, const QString &account)
{
    return digestOf({ QStringLiteral("owner"), host.toLower(), account.toLower() });
}

QString SavedBoardKey::hostDigest(const QString &host)
{
    return digestOf({ QStringLiteral("host"), host.toLower() });
}
