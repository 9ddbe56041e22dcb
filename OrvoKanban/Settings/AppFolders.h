#pragma once

#include <QString>

// Where the application keeps its files, following the XDG base directories.
namespace AppFolders {

// Sessions, the ticket cache and downloaded images.
[[nodiscard]] QString applicationSupport();

// The user-preferences store.
[[nodiscard]] QString preferencesFile();

} // namespace AppFolders
