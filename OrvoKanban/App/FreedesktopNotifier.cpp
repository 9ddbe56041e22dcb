#include "FreedesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifications, "orvo.notifications", QtWarningMsg)

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QString appID, QObject *parent)
    : DesktopNotifier(parent), m_appID(std::move(appID))
{
}

bool FreedesktopNotifier::connectOnce()
{
    if (m_connected)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcNotifications) << "no session bus, notification dropped";
        return false;
    }
    bus.connect(
        service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
        SLOT(notificationClosed(uint, uint)));
    m_connected = true;
    const QDBusPendingCall capabilities = bus.asyncCall(
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities")));
    auto *watcher = new QDBusPendingCallWatcher(capabilities, this);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QStringList> reply = *call;
            if (!reply.isError())
                m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        });
    return true;
}

void FreedesktopNotifier::show(
    const QString &summary, const QString &body, qint64 ticketID, const QString &tag)
{
    if (connectOnce())
        send(summary, body, ticketID, tag);
}

void FreedesktopNotifier::send(
    const QString &summary, const QString &body, qint64 ticketID, const QString &tag)
{
    // Texts come from the service: as markup they could carry links or images.
    const QString shownBody = m_bodyMarkup.value_or(true) ? body.toHtmlEscaped() : body;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The desktop entry lets the desktop group them under the application and
    // honour the user's settings for it.
    const QVariantMap hints { { QStringLiteral("desktop-entry"), m_appID } };
    const uint replaces = m_notificationByTag.value(tag, 0);
    call << QStringLiteral("Orvo Kanban") << replaces << m_appID << summary << shownBody
         << QStringList { defaultAction,
                //: The button of a desktop notification that opens the ticket.
                QCoreApplication::translate("TicketNotifications", "Open") }
         << hints << int(-1);
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, ticketID, tag](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError()) {
                qCDebug(lcNotifications) << "notification not shown:" << reply.error().message();
                return;
            }
            remember(reply.value(), ticketID, tag);
        });
}

void FreedesktopNotifier::remember(uint id, qint64 ticketID, const QString &tag)
{
    // A notification that took another's place may come back with a new id.
    const uint replaced = m_notificationByTag.value(tag, 0);
    if (replaced != 0 && replaced != id)
        forget(replaced);
    if (!m_shown.contains(id))
        m_order.append(id);
    m_shown.insert(id, { ticketID, tag });
    m_notificationByTag.insert(tag, id);
    while (m_order.size() > maxRemembered)
        forget(m_order.first());
}

void FreedesktopNotifier::forget(uint id)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend())
        return;
    const auto tagged = m_notificationByTag.constFind(it->tag);
    if (tagged != m_notificationByTag.cend() && *tagged == id)
        m_notificationByTag.erase(tagged);
    m_shown.erase(it);
    m_order.removeOne(id);
}

void FreedesktopNotifier::actionInvoked(uint id, const QString &actionKey)
{
    // The signal goes to every client of the service: only our own count.
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend() || actionKey != defaultAction)
        return;
    Q_EMIT activated(it->ticketID);
}

void FreedesktopNotifier::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    forget(id);
}
