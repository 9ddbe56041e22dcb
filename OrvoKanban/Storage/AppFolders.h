#pragma once

#include <QString>

// Where the application keeps its files, following the XDG base directories,
// and where it finds its resource bundle.
namespace AppFolders {

// Sessions, the ticket cache and downloaded images.
[[nodiscard]] QString applicationSupport();

// The user-preferences store.
[[nodiscard]] QString preferencesFile();

// The folder "OrvoKanban_OrvoKanban.bundle", looked up next to the
// executable; exits with the fatal message when it is missing. The one
// lookup of the bundle: the program calls it at start-up, before any
// window, so that a broken install fails at once.
[[nodiscard]] QString bundlePath();

} // namespace AppFolders
