/*
 * Returns one literal that bypasses translation and one text joined from two lookups.
 */
#include <QCoreApplication>
#include <QString>

QString failure()
{
    return QStringLiteral("Could not open the file");
}

QString greeting()
{
    return QCoreApplication::translate("Bad", "Hello") + QCoreApplication::translate("Bad", "New text");
}
