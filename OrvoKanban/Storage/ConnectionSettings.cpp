#include "ConnectionSettings.h"

#include "Client/KanbanError.h"

#include <QUrl>

namespace {

const QString apiURLKey = QStringLiteral("apiURL");
const QString websiteURLKey = QStringLiteral("websiteURL");
const QString backlogIDKey = QStringLiteral("backlogID");
const QString pageSizeKey = QStringLiteral("pageSize");
const QString timeoutKey = QStringLiteral("timeout");

QUrl parsed(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw KanbanError::invalidConfiguration();
    return url;
}

// QUrl lower-cases the scheme, so "HTTPS://" would pass a check on the parsed URL.
bool typedAsHttps(const QString &text)
{
    return text.startsWith(u"https:", Qt::CaseSensitive);
}

} // namespace

ConnectionSettings ConnectionSettings::load(const PreferencesStore &store)
{
    ConnectionSettings settings;
    settings.apiURL = store.string(apiURLKey).value_or(QStringLiteral(ORVO_KANBAN_DEFAULT_API_URL));
    settings.websiteURL
        = store.string(websiteURLKey).value_or(QStringLiteral(ORVO_KANBAN_DEFAULT_WEBSITE_URL));
    settings.backlogID = store.integer(backlogIDKey).value_or(settings.backlogID);
    settings.pageSize = store.integer(pageSizeKey).value_or(settings.pageSize);
    settings.timeout = store.floating(timeoutKey).value_or(settings.timeout);
    return settings;
}

void ConnectionSettings::save(PreferencesStore &store) const
{
    store.update([&] {
        store.setString(apiURLKey, apiURL);
        store.setString(websiteURLKey, websiteURL);
        store.setInteger(backlogIDKey, backlogID);
        store.setInteger(pageSizeKey, pageSize);
        store.setFloating(timeoutKey, timeout);
    });
}

OrvoConfiguration ConnectionSettings::configuration() const
{
    const QUrl api = parsed(apiURL);
    const QUrl website = parsed(websiteURL);
    if (!typedAsHttps(websiteURL) || website.host().isEmpty() || !typedAsHttps(apiURL))
        throw KanbanError::invalidConfiguration();
    return OrvoConfiguration::make(api, backlogID, pageSize, timeout);
}
