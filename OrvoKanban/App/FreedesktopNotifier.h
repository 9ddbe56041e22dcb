#pragma once

#include "DesktopNotifier.h"

#include <QHash>
#include <QList>
#include <optional>

// The desktop's notification service, org.freedesktop.Notifications on the
// session bus. Nothing touches the bus until the first notification; without a
// bus or a service the notifications are dropped quietly, the board works on.
// Calls are asynchronous: a slow service never holds the window.
class FreedesktopNotifier : public DesktopNotifier {
    Q_OBJECT

public:
    // appID names the desktop entry and the icon.
    explicit FreedesktopNotifier(QString appID, QObject *parent = nullptr);

    void show(const QString &summary, const QString &body, qint64 ticketID, const QString &tag) override;

    // The notifications whose clicks are remembered; a service that never
    // reports them closed cannot make the list grow without end.
    static constexpr int maxRemembered = 64;

private Q_SLOTS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    bool connectOnce();
    void send(const QString &summary, const QString &body, qint64 ticketID, const QString &tag);
    void remember(uint id, qint64 ticketID, const QString &tag);
    void forget(uint id);

    QString m_appID;
    bool m_connected = false;
    // Whether the service reads markup in the body: titles are then escaped.
    // Unknown until the service answers; escaped meanwhile.
    std::optional<bool> m_bodyMarkup;
    struct Shown {
        qint64 ticketID;
        QString tag;
    };
    QHash<uint, Shown> m_shown;
    QHash<QString, uint> m_notificationByTag;
    QList<uint> m_order; // oldest first, for the bound
};
