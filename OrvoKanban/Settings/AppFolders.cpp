#include "AppFolders.h"

#include <QStandardPaths>

namespace AppFolders {

QString applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Orvo Kanban";
}

QString preferencesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/Orvo Kanban/preferences.json";
}

} // namespace AppFolders
