#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The size the ticket detail window should have: 90 % of the width and of the
// height of the visible area of the screen that shows the board window,
// followed as that window moves between screens or the area changes.
class DetailWindowSizing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QSize size READ size NOTIFY areaChanged)
    // The visible area itself, to centre the window in.
    Q_PROPERTY(QRect area READ area NOTIFY areaChanged)

public:
    static constexpr double fraction = 0.9;

    using QObject::QObject;

    [[nodiscard]] QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    [[nodiscard]] QRect area() const { return m_area; }
    [[nodiscard]] QSize size() const { return sizeFor(m_area); }

    [[nodiscard]] static QSize sizeFor(const QRect &area);

Q_SIGNALS:
    void windowChanged();
    void areaChanged();

private:
    void follow(QScreen *screen);
    void update();

    QPointer<QWindow> m_window;
    QPointer<QScreen> m_screen;
    QMetaObject::Connection m_windowScreen;
    QMetaObject::Connection m_screenArea;
    QRect m_area;
};
