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

// The folder of the program's own QML modules that it loads on first use
// (the ticket page's preview), from the folder of the executable: the same
// place relative to it in the build tree as where it is installed.
[[nodiscard]] QString qmlModulesPath();

} // namespace AppFolders
