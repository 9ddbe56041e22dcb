#pragma once

#include <QObject>
#include <QString>

// Shows desktop notifications and says which one the user clicked. The
// application's own is FreedesktopNotifier; a test may put one of its own in
// its place to see the calls.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // ticketID names the card a click opens; 0 opens none. A notification
    // with the tag of one still on screen takes its place instead of adding
    // one more. Summary and body are plain text.
    virtual void show(const QString &summary, const QString &body, qint64 ticketID, const QString &tag) = 0;

Q_SIGNALS:
    // The notification's default action: raise the window, open the card.
    void activated(qint64 ticketID);
};
