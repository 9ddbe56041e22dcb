#pragma once

#include "FakeOrvo.h"
#include "Models/BoardModel.h"
#include "Storage/ConnectionSettings.h"
#include "Storage/CredentialStore.h"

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
[[nodiscard]] inline BoardModel::Stores storesIn(const QTemporaryDir &folder, PreferencesStore &preferences)
{
    return { credentialsIn(folder), &preferences, folder.filePath(QStringLiteral("tickets.sqlite3")) };
}

} // namespace BoardTest
