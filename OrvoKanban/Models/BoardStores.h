#pragma once

#include "Storage/CredentialStore.h"

#include <QString>

class PreferencesStore;

// What the board keeps on disk between runs. The application makes them once
// for the run; a test makes them in a folder of its own.
struct BoardStores {
    CredentialStore credentials;
    // Never null. Also where the backlog directory keeps its choices and,
    // unless the board is given another way, the connection settings are saved.
    PreferencesStore *preferences = nullptr;
    // The ticket cache's file; empty: opened cards keep no offline copies.
    QString ticketCacheFile;

    // The stores in the user's XDG folders.
    [[nodiscard]] static BoardStores standard();
};
