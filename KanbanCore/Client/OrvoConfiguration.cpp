/*
 * Turns raw connection settings into a configuration or throws, without saying which value failed;
 * since the constructor is private, code that receives a configuration need not repeat these
 * checks.
 */
#include "OrvoConfiguration.h"

#include "KanbanError.h"

OrvoConfiguration OrvoConfiguration::make(
    const QUrl &apiURL, qint64 backlogID, qint64 pageSize, double timeout)
{
    const bool urlUsable = apiURL.isValid() && apiURL.scheme() == u"https" && !apiURL.host().isEmpty()
        && apiURL.userName().isEmpty() && apiURL.password().isEmpty() && !apiURL.hasQuery()
        && !apiURL.hasFragment();
    // Written so that NaN fails too.
    if (!urlUsable || !(backlogID > 0) || !(pageSize > 0) || !(timeout > 0))
        throw KanbanError::invalidConfiguration();
    return OrvoConfiguration(apiURL, backlogID, pageSize, timeout);
}
