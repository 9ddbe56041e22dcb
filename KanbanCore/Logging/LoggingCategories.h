#pragma once

#include <QLoggingCategory>

// One category a layer, all at debug level and off by default, so that a user
// can attach a log to a report: QT_LOGGING_RULES="orvo.*=true" turns them on.
// What they print names requests by method and path only, never a query, a
// header or a body: the session must not reach a log.
Q_DECLARE_LOGGING_CATEGORY(lcClient) // orvo.client: requests, their status and time
Q_DECLARE_LOGGING_CATEGORY(lcCache) // orvo.cache: ticket and image cache hits, misses and writes
Q_DECLARE_LOGGING_CATEGORY(lcBoard) // orvo.board: refreshes and the time a board takes to apply
Q_DECLARE_LOGGING_CATEGORY(lcPreview) // orvo.preview: ticket page renders and their time
Q_DECLARE_LOGGING_CATEGORY(lcImages) // orvo.images: image loads and the failures they swallow
Q_DECLARE_LOGGING_CATEGORY(lcApp) // orvo.app: start-up, the session's source, windows
