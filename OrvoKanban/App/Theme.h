#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// The app's look in one place: the desktop's palette handed to every window,
// the colours derived from it (secondary text, hairlines, faint fills, the
// error, success and caution colours, the warning banner) and the board's own
// fixed colours, which stay the same in a light or a dark palette.
//
// Qt Quick Controls take their colours from the style, not from the
// application's palette: a palette the application sets, or one a platform
// theme hands over later, would leave the controls light. So the palette is
// written into each window the views name, and again whenever the desktop
// changes it while the app runs.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor faintFill READ faintFill NOTIFY changed)
    Q_PROPERTY(QColor groupFill READ groupFill NOTIFY changed)
    Q_PROPERTY(QColor imageBackdrop READ imageBackdrop NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor caution READ caution NOTIFY changed)
    Q_PROPERTY(QColor star READ star NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(QColor warningFill READ warningFill NOTIFY changed)
    Q_PROPERTY(QColor warningText READ warningText NOTIFY changed)
    // The ticket page's own background (the renderer page's light or dark one).
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)

    // The board's fixed colours.
    Q_PROPERTY(QColor boardStart READ boardStart CONSTANT)
    Q_PROPERTY(QColor boardEnd READ boardEnd CONSTANT)
    Q_PROPERTY(QColor boardInk READ boardInk CONSTANT)
    Q_PROPERTY(QColor boardFaintInk READ boardFaintInk CONSTANT)
    Q_PROPERTY(QColor columnFill READ columnFill CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor cardHighlight READ cardHighlight CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
    Q_PROPERTY(QColor cardRing READ cardRing CONSTANT)
    Q_PROPERTY(QColor avatarFill READ avatarFill CONSTANT)
    Q_PROPERTY(QColor avatarInk READ avatarInk CONSTANT)
    Q_PROPERTY(QColor overdueInk READ overdueInk CONSTANT)
    Q_PROPERTY(QColor quietCardFill READ quietCardFill CONSTANT)
    Q_PROPERTY(QColor quietCardInk READ quietCardInk CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    // Is the palette dark: its window colour below half lightness.
    [[nodiscard]] static bool isDark(const QPalette &palette);

    [[nodiscard]] bool dark() const { return isDark(m_palette); }
    [[nodiscard]] QColor secondaryText() const;
    [[nodiscard]] QColor hairline() const;
    [[nodiscard]] QColor divider() const;
    [[nodiscard]] QColor faintFill() const;
    [[nodiscard]] QColor groupFill() const;
    [[nodiscard]] QColor imageBackdrop() const;
    [[nodiscard]] QColor error() const;
    [[nodiscard]] QColor success() const;
    [[nodiscard]] QColor caution() const;
    [[nodiscard]] QColor star() const;
    [[nodiscard]] QColor focusRing() const;
    // Orange at 12 % over the window's own base, opaque, so that it reads as
    // a warning on the board's blue as well.
    [[nodiscard]] QColor warningFill() const;
    [[nodiscard]] QColor warningText() const;
    [[nodiscard]] QColor pageBackground() const;

    [[nodiscard]] static QColor boardStart() { return QColor(0x0C, 0x66, 0xE4); }
    [[nodiscard]] static QColor boardEnd() { return QColor(0x07, 0x47, 0xA6); }
    [[nodiscard]] static QColor boardInk() { return QColor(0x17, 0x2B, 0x4D); }
    [[nodiscard]] static QColor boardFaintInk() { return QColor(0x62, 0x6F, 0x86); }
    [[nodiscard]] static QColor columnFill() { return QColor(0xF1, 0xF2, 0xF4); }
    [[nodiscard]] static QColor cardFill() { return QColor(0xFF, 0xFF, 0xFF); }
    [[nodiscard]] static QColor cardHighlight() { return QColor(0xE9, 0xF2, 0xFF); }
    [[nodiscard]] static QColor cardBorder() { return QColor(0xDF, 0xE1, 0xE6); }
    [[nodiscard]] static QColor cardRing() { return QColor(0x38, 0x8B, 0xFF); }
    [[nodiscard]] static QColor avatarFill() { return QColor(0xDE, 0xEB, 0xFF); }
    [[nodiscard]] static QColor avatarInk() { return QColor(0x00, 0x52, 0xCC); }
    // An overdue date: a red that reads on a card, white or highlighted (over 5.5:1).
    [[nodiscard]] static QColor overdueInk() { return QColor(0xAE, 0x2E, 0x24); }
    // A card long unchanged: a shade off white, still apart from the column.
    [[nodiscard]] static QColor quietCardFill() { return QColor(0xF7, 0xF8, 0xF9); }
    // Its title: softer than the board's ink, still over 4.5:1 on the highlight.
    [[nodiscard]] static QColor quietCardInk() { return QColor(0x44, 0x54, 0x6F); }

    // The window and everything in it (controls, menus, popups, tooltips)
    // take the desktop's palette from now on.
    Q_INVOKABLE void follow(QQuickWindow *window);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTo(QQuickWindow *window);
    [[nodiscard]] QObject *paletteSource();
    void writeRoles(QObject *palette) const;
    [[nodiscard]] QColor ink(qreal light, qreal dark) const;

    QPalette m_palette;
    QList<QPointer<QQuickWindow>> m_windows;
    // A control of no window holding the palette, whole, to copy from.
    QObject *m_paletteSource = nullptr;
};
