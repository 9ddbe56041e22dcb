#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Owner-only folders and files, written so that a crash leaves either the old
// content or the new, never a half-written file.
namespace PrivateFiles {

// Creates the folder and its missing parents, then sets it to 0700 (also when
// it existed). Throws FileError.
void makeFolder(const QString &path);

// Which temporaries of killed writers a write sweeps away first: all of the
// folder's, in the application's own folders; only those of the file itself,
// in a folder that is the user's (where a link led).
enum class Sweep { Folder, ThisFile };

// Writes a sibling temporary file created 0600, flushes it to disk and renames
// it over `path`. Throws FileError; the earlier file then stays as it was.
// Temporaries left in the folder by writers that were killed before their
// rename are deleted first, so they never pile up.
void writeAtomically(const QString &path, QByteArrayView bytes, Sweep sweep = Sweep::Folder);

// Where a symbolic link at `path` leads when that is a regular file of this
// user's (as dotfile managers keep settings): its path, free of links. None for
// anything else: no link, a dangling one, or one to a folder, a pipe or
// another user's file.
[[nodiscard]] std::optional<QString> linkedOwnFile(const QString &path);

// Opens a stored file without following a final symbolic link and without
// waiting on a FIFO or device; anything but a regular file is refused, so that
// a planted link or pipe can neither redirect nor block the store. `flags` are
// open(2)'s access flags, with O_CREAT (mode 0600) to make a missing file.
// Returns the descriptor, or -1 for a missing file opened without O_CREAT.
// Throws FileError.
[[nodiscard]] int openRegular(const QString &path, int flags);

// The whole content of a stored file opened as above; none when it does not
// exist. Throws FileError for anything else it cannot read.
[[nodiscard]] std::optional<QByteArray> readRegular(const QString &path);

} // namespace PrivateFiles
