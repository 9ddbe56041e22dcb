#include "ConnectionSettings.h"

#include "Client/KanbanError.h"
#include "Preferences.h"

#include <QUrl>

namespace {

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
    return {
        Preferences::value<"apiURL">(store),
        Preferences::value<"websiteURL">(store),
        Preferences::value<"backlogID">(store),
        Preferences::value<"pageSize">(store),
        Preferences::value<"timeout">(store),
    };
}

void ConnectionSettings::save(PreferencesStore &store) const
{
    store.update([&] {
        Preferences::setValue<"apiURL">(store, apiURL);
        Preferences::setValue<"websiteURL">(store, websiteURL);
        Preferences::setValue<"backlogID">(store, backlogID);
        Preferences::setValue<"pageSize">(store, pageSize);
        Preferences::setValue<"timeout">(store, timeout);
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
