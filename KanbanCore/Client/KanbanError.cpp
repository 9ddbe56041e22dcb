/*
 * Gives each kind of client error its translated text for the user; only the HTTP text takes in
 * the stored code.
 */
#include "KanbanError.h"

#include <QCoreApplication>

QString KanbanError::errorDescription() const
{
    // Without a default branch, a compiler can warn about a kind that has no text; a value outside
    // the enum falls through to the empty string.
    switch (m_kind) {
    case Kind::Http:
        return QCoreApplication::translate("KanbanError", "Orvo returned HTTP %1. Please try again.")
            .arg(m_code);
    case Kind::InvalidSession:
        return QCoreApplication::translate(
            "KanbanError", "Paste the auth_cookie value or its decoded JSON object.");
    case Kind::InvalidConfiguration:
        return QCoreApplication::translate(
            "KanbanError", "Enter a valid HTTPS API URL and a positive backlog ID.");
    case Kind::ExpiredSession:
        return QCoreApplication::translate(
            "KanbanError", "Your Orvo session has expired. Open Connection and paste a new auth_cookie.");
    case Kind::InvalidResponse:
        return QCoreApplication::translate("KanbanError", "Orvo returned an unexpected response.");
    }
    return {};
}
