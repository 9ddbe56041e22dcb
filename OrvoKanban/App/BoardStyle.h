#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The few computations the board's views make themselves: colours from hex
// texts, the priority colour and word of a card, the assignee's initials and
// the shared column width.
class BoardStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An opaque colour from hexadecimal digits; slate grey for anything else.
    Q_INVOKABLE static QColor color(const QString &hex);
    Q_INVOKABLE static QColor priorityColor(const QString &priority);
    // "very high" → "Very High"
    Q_INVOKABLE static QString priorityTitle(const QString &priority);
    // The upper-cased first characters of the last two words.
    Q_INVOKABLE static QString initials(const QString &name);
    Q_INVOKABLE static qreal columnWidth(qreal visibleWidth, int statusCount);
    // What a card's change mark ("New", "Moved", "Changed") means, as a screen reader says it.
    Q_INVOKABLE static QString markDescription(const QString &mark);
    // The mark a card shows, in the user's language.
    Q_INVOKABLE static QString markTitle(const QString &mark);
};
