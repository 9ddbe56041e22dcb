/*
 * Gives one translatable text for every cache failure, whatever SQLite's result code.
 */
#include "CacheError.h"

#include <QCoreApplication>

QString CacheError::errorDescription() const
{
    return QCoreApplication::translate(
        "CacheError", "SQLite cache is unavailable. The app will keep using Orvo directly.");
}
