#include "AppUpdateError.h"

QString AppUpdateError::errorDescription() const
{
    switch (m_kind) {
    case Kind::Http:
        return QStringLiteral("The update server returned HTTP %1. Please try again.").arg(m_code);
    case Kind::InvalidVersion:
        return QStringLiteral("The app version is invalid.");
    case Kind::InvalidMetadata:
        return QStringLiteral("The update server returned invalid release information.");
    case Kind::UnavailableFeed:
        return QStringLiteral("The update feed is not configured for this build.");
    }
    return {};
}
