/*
 * Names the owner of a stored preference. The host is taken from the API URL, so port and path
 * make no difference, and the account's digest is itself an input to the backlog's.
 */
#include "PreferenceScope.h"

#include "SavedBoards/SavedBoard.h"
#include "Wire/JsonWriter.h"

#include <QCryptographicHash>
#include <QUrl>

PreferenceScope PreferenceScope::of(const QString &apiURL, const QString &account, qint64 backlogID)
{
    return { QUrl(apiURL).host(), account, backlogID };
}

QString PreferenceScope::id(PreferenceRow::Scope scope) const
{
    // The saved boards' owner: what "Forget Session" finds them by.
    QString owner = SavedBoardKey::ownerDigest(host, account);
    switch (scope) {
    case PreferenceRow::Scope::Application:
        return {};
    case PreferenceRow::Scope::Account:
        return owner;
    case PreferenceRow::Scope::Backlog: {
        // Stored values are found by this digest: changing the array's order, its tag or the slash
        // escaping would orphan them.
        JsonWriter writer(JsonWriter::Slashes::Escaped);
        writer.beginArray();
        writer.value(QStringLiteral("backlog"));
        writer.value(owner);
        writer.value(backlogID);
        writer.endArray();
        return QString::fromLatin1(
            QCryptographicHash::hash(writer.json(), QCryptographicHash::Sha256).toHex());
    }
    }
    return {};
}
