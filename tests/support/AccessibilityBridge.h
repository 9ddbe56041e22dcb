#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>
#include <QtGlobal>

// The desktop's accessibility bridge, as when a screen reader runs, on the
// test's own session bus. A window test class derives from this beside
// SignedInWindow; GUITEST_MAIN runs both steps.
struct AccessibilityBridge {
    static void initMain() { qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); }
    static bool initApplication()
    {
        QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus"));
        return true;
    }
};
