#include "AppUpdateError.h"

#include <QCoreApplication>

QString AppUpdateError::errorDescription() const
{
    switch (m_kind) {
    case Kind::Http:
        return QCoreApplication::translate(
            "AppUpdateError", "The update server returned HTTP %1. Please try again.")
            .arg(m_code);
    case Kind::InvalidVersion:
        return QCoreApplication::translate("AppUpdateError", "The app version is invalid.");
    case Kind::InvalidMetadata:
        return QCoreApplication::translate(
            "AppUpdateError", "The update server returned invalid release information.");
    case Kind::UnavailableFeed:
        return QCoreApplication::translate(
            "AppUpdateError", "The update feed is not configured for this build.");
    }
    return {};
}
