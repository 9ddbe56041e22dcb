#include "DetailWindowSizing.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

void DetailWindowSizing::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_windowScreen);
    m_window = window;
    if (window)
        m_windowScreen = connect(window, &QWindow::screenChanged, this, &DetailWindowSizing::follow);
    follow(window ? window->screen() : QGuiApplication::primaryScreen());
    Q_EMIT windowChanged();
}

QSize DetailWindowSizing::sizeFor(const QRect &area)
{
    return { int(std::lround(area.width() * fraction)), int(std::lround(area.height() * fraction)) };
}

void DetailWindowSizing::follow(QScreen *screen)
{
    disconnect(m_screenArea);
    m_screen = screen;
    if (screen)
        m_screenArea = connect(screen, &QScreen::availableGeometryChanged, this, &DetailWindowSizing::update);
    update();
}

void DetailWindowSizing::update()
{
    const QRect area = m_screen ? m_screen->availableGeometry() : QRect();
    if (area == m_area)
        return;
    m_area = area;
    Q_EMIT areaChanged();
}
