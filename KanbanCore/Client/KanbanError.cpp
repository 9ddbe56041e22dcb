/*
 * Maps each kind of failure to its sentence; only the HTTP one has a varying part, the status
 * code.
 */
#include "KanbanError.h"

QString KanbanError::errorDescription() const
{
    switch (m_kind) {
    case Kind::Http:
        return QStringLiteral("Orvo returned HTTP %1. Please try again.").arg(m_code);
    case Kind::InvalidSession:
        return QStringLiteral("Paste the auth_cookie value or its decoded JSON object.");
    case Kind::InvalidConfiguration:
        return QStringLiteral("Enter a valid HTTPS API URL and a positive backlog ID.");
    case Kind::ExpiredSession:
        return QStringLiteral("Your Orvo session has expired. Open Connection and paste a new auth_cookie.");
    case Kind::InvalidResponse:
        return QStringLiteral("Orvo returned an unexpected response.");
    }
    // With no default label above, compilers that check enum switches can warn when a new Kind has
    // no sentence.
    return {};
}
