#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

namespace NotificationBus {

inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace NotificationBus

// A desktop's notification service on the test's own session bus, on a
// connection of its own so that every call goes through the bus as from
// another process: it records what it is asked to show, and clicks.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id;
        uint replacesID;
        QString appName;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;

    NotificationService()
        : m_bus(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("notification-service")))
    {
    }
    ~NotificationService() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
    }

    bool start()
    {
        return m_bus.isConnected()
            && m_bus.registerObject(NotificationBus::path, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(NotificationBus::interface);
    }

    // The user clicks the notification: its default action, then it closes.
    void click(uint id)
    {
        QDBusMessage action = QDBusMessage::createSignal(
            NotificationBus::path, NotificationBus::interface, QStringLiteral("ActionInvoked"));
        action << id << QStringLiteral("default");
        QVERIFY(m_bus.send(action));
        QDBusMessage closed = QDBusMessage::createSignal(
            NotificationBus::path, NotificationBus::interface, QStringLiteral("NotificationClosed"));
        closed << id << uint(2);
        QVERIFY(m_bus.send(closed));
    }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesID, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(expireTimeout)
        // As a notification server answers: the notification replaced keeps its id.
        const uint id = replacesID != 0 ? replacesID : ++m_lastID;
        shown.append({ id, replacesID, appName, appIcon, summary, body, actions, hints });
        return id;
    }
    QStringList GetCapabilities() { return { QStringLiteral("actions"), QStringLiteral("body") }; }
    void CloseNotification(uint id) { Q_UNUSED(id) }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("tst_boardchanges");
    }

private:
    QDBusConnection m_bus;
    uint m_lastID = 100;
};
