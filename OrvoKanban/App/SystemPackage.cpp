#include "SystemPackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace SystemPackage {

bool installed(const QString &executable, const QString &package, const QString &database)
{
    const QString program = QFileInfo(executable).canonicalFilePath();
    if (program.isEmpty())
        return false;
    QFile list(database + u'/' + package + QStringLiteral(".list"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString name = QFileInfo(program).fileName();
    // A package's list holds one path a line; a few thousand lines at most for any real package.
    constexpr int maximumLines = 100000;
    for (int lines = 0; lines < maximumLines && !list.atEnd(); ++lines) {
        const QString path = QFile::decodeName(list.readLine(4096)).trimmed();
        // Only a path of the same name can be the same file; the rest are not looked at.
        if (path.endsWith(u'/' + name) && QFileInfo(path).canonicalFilePath() == program)
            return true;
    }
    return false;
}

bool installedThisProgram()
{
    return installed(QCoreApplication::applicationFilePath(), QStringLiteral(ORVO_KANBAN_PACKAGE_NAME));
}

} // namespace SystemPackage
