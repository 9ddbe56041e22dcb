#include "PageColourScheme.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QPalette>

namespace PageColourScheme {

void followPalette()
{
    if (QGuiApplication::palette().color(QPalette::Window).lightnessF() >= 0.5)
        return;
    constexpr QByteArrayView dark = "--force-dark-mode";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(dark))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += dark;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace PageColourScheme
