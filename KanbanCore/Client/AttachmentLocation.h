#pragma once

#include <QString>
#include <QUrl>

// Where an attachment may be fetched from, and whether the session cookie may go
// with it. Stateless.
namespace AttachmentLocation {

// The absolute https URL an address stands for (RFC 3986 resolution against
// base). Throws KanbanError::invalidResponse() for an empty or malformed text and
// for a result that is not https with a host, or that carries a user or password.
[[nodiscard]] QUrl resolve(const QString &text, const QUrl &base);

// Same scheme, same host ignoring case, same port with none counted as 443.
[[nodiscard]] bool sharesOrigin(const QUrl &a, const QUrl &b);

} // namespace AttachmentLocation
