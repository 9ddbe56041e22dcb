#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QtQml/qqmlregistration.h>

class QScreen;

// Puts a window on the chosen display, fitted into and centred on its usable
// area: once for each new window and again whenever the display changes, never
// because the user moved the window.
class WindowPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int displayID READ displayID WRITE setDisplayID NOTIFY displayIDChanged)

public:
    explicit WindowPlacement(QObject *parent = nullptr);

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    [[nodiscard]] int displayID() const { return m_displayID; }
    void setDisplayID(int displayID);

    // The first screen with that id, else the first screen; null without screens.
    [[nodiscard]] static QScreen *targetScreen(int displayID);
    // The frame for a window of `frame` size: no larger than `available`, centred on it.
    [[nodiscard]] static QRect fitted(const QSize &frame, const QRect &available);

Q_SIGNALS:
    void windowChanged();
    void displayIDChanged();
    // After each placement, for whoever waits for it.
    void placed();

private:
    void schedulePlacement();
    void place();

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickWindow> m_placedWindow;
    int m_displayID = 0;
    // Both properties are usually set in one go at creation: place once for both.
    bool m_pending = false;
};
