#pragma once

#include <QByteArrayView>
#include <QString>

// Owner-only folders and files, written so that a crash leaves either the old
// content or the new, never a half-written file.
namespace PrivateFiles {

// Creates the folder and its missing parents, then sets it to 0700 (also when
// it existed). Throws FileError.
void makeFolder(const QString &path);

// Writes a sibling temporary file created 0600, flushes it to disk and renames
// it over `path`. Throws FileError; the earlier file then stays as it was.
// Temporaries left in the folder by writers that were killed before their
// rename are deleted first, so they never pile up.
void writeAtomically(const QString &path, QByteArrayView bytes);

} // namespace PrivateFiles
