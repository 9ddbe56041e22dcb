/*
 * Returns short strings, of which only the greeting is looked up for translation.
 */
#include <QCoreApplication>
#include <QString>

QString greeting()
{
    return QCoreApplication::translate("Good", "Hello");
}

QString key()
{
    return QStringLiteral("autoReloadSeconds");
}

QString family()
{
    return QStringLiteral("Noto Sans CJK KR");
}

QString logLine(int n)
{
    // The number replaces %1: 3 gives "key-frame n=3 moved=0".
    return QStringLiteral("key-frame n=%1 moved=0").arg(n);
}

QString brand()
{
    // untranslated: the program's name
    return QStringLiteral("Orvo Kanban is here");
}
