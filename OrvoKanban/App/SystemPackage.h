#pragma once

#include <QString>

// Whether the system's package manager installed this copy of the program:
// then it updates the program too, and the update sheet says so instead of
// asking the user to replace the installed copy by hand.
namespace SystemPackage {

// dpkg lists the executable among the files of the package: its list in the
// dpkg database folder names a path that is the same file.
[[nodiscard]] bool installed(const QString &executable, const QString &package,
    const QString &database = QStringLiteral("/var/lib/dpkg/info"));

// The running program, by the package this project builds.
[[nodiscard]] bool installedThisProgram();

} // namespace SystemPackage
