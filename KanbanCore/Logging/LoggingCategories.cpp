#include "LoggingCategories.h"

Q_LOGGING_CATEGORY(lcClient, "orvo.client", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCache, "orvo.cache", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBoard, "orvo.board", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPreview, "orvo.preview", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImages, "orvo.images", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "orvo.app", QtInfoMsg)
