#pragma once

#include "Client/OrvoConfiguration.h"
#include "Preferences.h"
#include "PreferencesStore.h"

#include <QString>

// The connection the user chose, as typed: kept apart from OrvoConfiguration so
// that the settings sheet can hold, save and show text that is not usable yet.
struct ConnectionSettings {
    QString apiURL;
    QString websiteURL;
    qint64 backlogID = Preferences::row<"backlogID">.defaultInteger;
    qint64 pageSize = Preferences::row<"pageSize">.defaultInteger;
    double timeout = Preferences::row<"timeout">.defaultFloating;

    bool operator==(const ConnectionSettings &) const = default;

    // A key that is missing or holds another type gives its default.
    static ConnectionSettings load(const PreferencesStore &store = PreferencesStore::standard());
    void save(PreferencesStore &store = PreferencesStore::standard()) const;

    // Throws KanbanError::invalidConfiguration() unless both URLs are https with
    // a host and the API URL and numbers suit the client. Nothing is clamped.
    [[nodiscard]] OrvoConfiguration configuration() const;
};
