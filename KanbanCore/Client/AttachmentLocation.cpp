#include "AttachmentLocation.h"

#include "KanbanError.h"

#include <QRegularExpression>

namespace AttachmentLocation {

namespace {

// QUrl lower-cases a scheme while parsing, so "HTTPS:" would pass for "https:";
// the scheme has to be read from the text itself.
bool schemeIsAbsentOrHttps(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(text);
    return !match.hasMatch() || match.capturedView(1) == u"https";
}

} // namespace

QUrl resolve(const QString &text, const QUrl &base)
{
    if (text.isEmpty() || !schemeIsAbsentOrHttps(text))
        throw KanbanError::invalidResponse();
    // Strict parsing: a tolerant one would quietly repair what RFC 3986 forbids.
    const QUrl reference(text, QUrl::StrictMode);
    if (!reference.isValid())
        throw KanbanError::invalidResponse();
    QUrl url = base.resolved(reference);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userName().isEmpty()
        || !url.password().isEmpty())
        throw KanbanError::invalidResponse();
    return url;
}

bool sharesOrigin(const QUrl &a, const QUrl &b)
{
    // An absent scheme or host is empty, so "both absent" compares equal too.
    return a.scheme() == b.scheme() && a.host().toLower() == b.host().toLower() && a.port(443) == b.port(443);
}

} // namespace AttachmentLocation
