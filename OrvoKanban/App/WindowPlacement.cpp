#include "WindowPlacement.h"

#include "DisplayChoice.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

WindowPlacement::WindowPlacement(QObject *parent) : QObject(parent) { }

void WindowPlacement::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
    if (m_window && m_window != m_placedWindow)
        schedulePlacement();
}

void WindowPlacement::setDisplayID(int displayID)
{
    if (m_displayID == displayID)
        return;
    m_displayID = displayID;
    Q_EMIT displayIDChanged();
    schedulePlacement();
}

QScreen *WindowPlacement::targetScreen(int displayID)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (DisplayChoice::displayID(screen) == displayID)
            return screen;
    }
    return screens.isEmpty() ? nullptr : screens.first();
}

QRect WindowPlacement::fitted(const QSize &frame, const QRect &available)
{
    const QSize size = frame.boundedTo(available.size());
    // The origin is the centre minus half the size (QRect::center() is a pixel off for even sizes).
    const int x = available.x() + (available.width() - size.width()) / 2;
    const int y = available.y() + (available.height() - size.height()) / 2;
    return { QPoint(x, y), size };
}

void WindowPlacement::schedulePlacement()
{
    if (!m_window)
        return;
    m_placedWindow = m_window;
    if (m_pending)
        return;
    m_pending = true;
    // On the next turn the window has its initial geometry. The window is read
    // again then: a window replaced in between is the one to place.
    QTimer::singleShot(0, this, [self = QPointer<WindowPlacement>(this)] {
        if (!self)
            return;
        self->m_pending = false;
        if (self->m_window)
            self->place();
    });
}

void WindowPlacement::place()
{
    QScreen *screen = targetScreen(m_displayID);
    if (!screen)
        return;
    // Fit the frame, decorations included, and size the content to what is left of
    // it. The geometry alone moves the window to that screen.
    const QMargins margins = m_window->frameMargins();
    const QSize frame = m_window->size().grownBy(margins);
    const QRect target = fitted(frame, screen->availableGeometry());
    m_window->resize(target.size().shrunkBy(margins));
    m_window->setFramePosition(target.topLeft());
    m_window->requestUpdate();
    Q_EMIT placed();
}
