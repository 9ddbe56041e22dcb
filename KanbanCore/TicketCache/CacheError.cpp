/*
 * The text is fixed; SQLite's result code does not appear in it.
 */
#include "CacheError.h"

QString CacheError::errorDescription() const
{
    return QStringLiteral("SQLite cache is unavailable. The app will keep using Orvo directly.");
}
