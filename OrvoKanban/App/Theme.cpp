#include "Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {

// The colour roles of a Qt Quick palette's colour groups, by property name.
constexpr std::pair<const char *, QPalette::ColorRole> roles[] = {
    { "alternateBase", QPalette::AlternateBase },
    { "base", QPalette::Base },
    { "brightText", QPalette::BrightText },
    { "button", QPalette::Button },
    { "buttonText", QPalette::ButtonText },
    { "dark", QPalette::Dark },
    { "highlight", QPalette::Highlight },
    { "highlightedText", QPalette::HighlightedText },
    { "light", QPalette::Light },
    { "link", QPalette::Link },
    { "linkVisited", QPalette::LinkVisited },
    { "mid", QPalette::Mid },
    { "midlight", QPalette::Midlight },
    { "placeholderText", QPalette::PlaceholderText },
    { "shadow", QPalette::Shadow },
    { "text", QPalette::Text },
    { "toolTipBase", QPalette::ToolTipBase },
    { "toolTipText", QPalette::ToolTipText },
    { "window", QPalette::Window },
    { "windowText", QPalette::WindowText },
};

constexpr std::pair<const char *, QPalette::ColorGroup> groups[] = {
    { "active", QPalette::Active },
    { "inactive", QPalette::Inactive },
    { "disabled", QPalette::Disabled },
};

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor over(const QColor &top, qreal alpha, const QColor &bottom)
{
    const auto mix = [alpha](float a, float b) { return float(alpha) * a + (1.0f - float(alpha)) * b; };
    return QColor::fromRgbF(
        mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()), mix(top.blueF(), bottom.blueF()));
}

} // namespace

Theme::Theme(QObject *parent) : QObject(parent), m_palette(QGuiApplication::palette())
{
    qApp->installEventFilter(this);
}

bool Theme::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor Theme::ink(qreal light, qreal dark) const
{
    return withAlpha(m_palette.color(QPalette::WindowText), this->dark() ? dark : light);
}

// The derived colours read best as a table, one to a line.
// clang-format off
QColor Theme::secondaryText() const { return ink(0.62, 0.68); }
QColor Theme::hairline() const { return ink(0.13, 0.18); }
QColor Theme::divider() const { return ink(0.16, 0.16); }
QColor Theme::faintFill() const { return ink(0.07, 0.12); }
QColor Theme::imageBackdrop() const { return ink(0.06, 0.08); }
// clang-format on

QColor Theme::groupFill() const
{
    return dark() ? QColor::fromRgbF(1, 1, 1, 0.05f) : QColor::fromRgbF(1, 1, 1, 0.72f);
}

// One red for every error, one green for every success: each at 4.5:1 or more
// on the window colour of a light or a dark palette.
// clang-format off
QColor Theme::error() const { return dark() ? QColor(0xFF, 0x8A, 0x80) : QColor(0xC4, 0x24, 0x1C); }
QColor Theme::success() const { return dark() ? QColor(0x6B, 0xD4, 0x86) : QColor(0x1E, 0x8A, 0x3C); }
QColor Theme::caution() const { return dark() ? QColor(0xF5, 0xA6, 0x23) : QColor(0xA8, 0x55, 0x00); }
QColor Theme::star() const { return dark() ? QColor(0xFF, 0xA0, 0x3A) : QColor(0xE0, 0x70, 0x00); }
// clang-format on

// The highlight pushed away from the window's colour, so that it keeps 3:1
// against it in either palette.
QColor Theme::focusRing() const
{
    const QColor highlight = m_palette.color(QPalette::Highlight);
    return dark() ? highlight.lighter(140) : highlight.darker(130);
}

QColor Theme::warningFill() const
{
    return over(QColor(0xFF, 0x94, 0x00), 0.12, m_palette.color(QPalette::Base));
}

QColor Theme::warningText() const
{
    return m_palette.color(QPalette::Text);
}

QColor Theme::pageBackground() const
{
    return dark() ? QColor(0x1F, 0x1F, 0x22) : QColor(0xFF, 0xFF, 0xFF);
}

void Theme::follow(QQuickWindow *window)
{
    if (!window)
        return;
    m_windows.removeAll(nullptr);
    if (!m_windows.contains(window))
        m_windows.append(window);
    applyTo(window);
}

// The window takes the palette in one change. Written role by role, each of
// some sixty writes would run through every control in the window; a window
// made with its content in place spent a fifth of its making on that.
void Theme::applyTo(QQuickWindow *window)
{
    if (QObject *source = paletteSource()) {
        window->setProperty("palette", source->property("palette"));
        return;
    }
    if (auto *palette = window->property("palette").value<QObject *>())
        writeRoles(palette);
}

QObject *Theme::paletteSource()
{
    if (m_paletteSource)
        return m_paletteSource;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData("import QtQuick.Templates\nControl {}", QUrl());
    m_paletteSource = component.create();
    if (!m_paletteSource)
        return nullptr;
    m_paletteSource->setParent(this);
    if (auto *palette = m_paletteSource->property("palette").value<QObject *>())
        writeRoles(palette);
    return m_paletteSource;
}

void Theme::writeRoles(QObject *palette) const
{
    for (const auto &[groupName, group] : groups) {
        auto *colours = palette->property(groupName).value<QObject *>();
        if (!colours)
            continue;
        for (const auto &[roleName, role] : roles)
            colours->setProperty(roleName, m_palette.color(group, role));
    }
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        const QPalette next = QGuiApplication::palette();
        if (next != m_palette || next.resolveMask() != m_palette.resolveMask()) {
            m_palette = next;
            if (m_paletteSource)
                if (auto *palette = m_paletteSource->property("palette").value<QObject *>())
                    writeRoles(palette);
            m_windows.removeAll(nullptr);
            for (const QPointer<QQuickWindow> &window : std::as_const(m_windows))
                applyTo(window);
            Q_EMIT changed();
        }
    }
    return QObject::eventFilter(watched, event);
}
