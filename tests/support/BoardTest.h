#pragma once

#include "FakeOrvo.h"
#include "Models/BoardStores.h"
#include "Storage/ConnectionSettings.h"
#include "Storage/CredentialStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

// What the board model's tests share.
namespace BoardTest {

// Connection settings for the service: its API, and its site at the same origin.
[[nodiscard]] inline ConnectionSettings serviceSettings(const FakeOrvo &service)
{
    ConnectionSettings settings;
    settings.apiURL = service.apiURL().toString();
    QUrl site = service.apiURL();
    site.setPath({});
    settings.websiteURL = site.toString();
    return settings;
}

// The sessions' folder of stores made by storesIn().
[[nodiscard]] inline CredentialStore credentialsIn(const QTemporaryDir &folder)
{
    return CredentialStore(folder.filePath(QStringLiteral("sessions")));
}

// The board's stores in the test's folder, as the application makes them in
// the user's: sessions, these preferences, the ticket cache.
[[nodiscard]] inline BoardStores storesIn(const QTemporaryDir &folder, PreferencesStore &preferences)
{
    return { credentialsIn(folder), &preferences, folder.filePath(QStringLiteral("tickets.sqlite3")) };
}

// An organisation's worth of members: "Member 0" onwards, ids from 100000.
[[nodiscard]] inline QJsonArray manyMembers(int count)
{
    QJsonArray members;
    for (int i = 0; i < count; ++i)
        members.append(QJsonObject { { "user_id", 100000 + i },
            { "user_name", QStringLiteral("Member %1").arg(i) }, { "user_email", QJsonValue::Null } });
    return members;
}

// The service's fixture with these members in backlog 53.
[[nodiscard]] inline QJsonObject withMembers(QJsonObject fixture, const QJsonArray &members)
{
    QJsonObject boards = fixture.value("boards").toObject();
    QJsonObject board = boards.value("53").toObject();
    QJsonObject backlog = board.value("backlog").toObject();
    backlog.insert("members", members);
    board.insert("backlog", backlog);
    boards.insert("53", board);
    fixture.insert("boards", boards);
    return fixture;
}

} // namespace BoardTest
