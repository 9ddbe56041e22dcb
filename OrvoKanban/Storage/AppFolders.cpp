#include "AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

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

QString bundlePath()
{
    static const QString found = [] {
        const QString name = QStringLiteral("OrvoKanban_OrvoKanban.bundle");
        const QDir exe(QCoreApplication::applicationDirPath());
        for (const QString &folder : { exe.filePath(QStringLiteral("../share/orvo-kanban")), exe.path(),
                 exe.filePath(QStringLiteral("..")) }) {
            const QDir candidate(QDir(folder).filePath(name));
            if (candidate.exists())
                return candidate.canonicalPath();
        }
        std::fputs("unable to find bundle named OrvoKanban_OrvoKanban\n", stderr);
        std::exit(EXIT_FAILURE);
    }();
    return found;
}

QString qmlModulesPath()
{
    return QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../" ORVO_KANBAN_QML_DIR));
}

} // namespace AppFolders
