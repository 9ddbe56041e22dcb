#include "CacheError.h"

QString CacheError::message() const
{
    return QStringLiteral("SQLite cache is unavailable. The app will keep using Orvo directly.");
}
