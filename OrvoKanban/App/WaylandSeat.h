#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <optional>

// Qt 6.4's Wayland platform crashes on a compositor without a seat (no
// keyboard, pointer or touch at all: a headless or kiosk compositor) when the
// compositor offers text input: the first text field asks the input method
// for the text direction, and QWaylandInputDevice::textInput() reads the
// seat that is not there. Naming no input-method module (QT_IM_MODULE=none)
// keeps Qt from making its Wayland input context, and the program runs; with
// no seat there is no keyboard to type with anyway. Everywhere else nothing
// changes.
namespace WaylandSeat {

// Whether QGuiApplication will try Wayland first, as it decides: the
// -platform argument, else QT_QPA_PLATFORM, names Wayland first; naming none,
// a Wayland display or session is there.
[[nodiscard]] bool platformIsWayland(int argc, char **argv);

// The interfaces the compositor announces, as Qt will see them when it
// connects; none when no compositor answers (Qt then says so itself) or the
// connection is one handed over in WAYLAND_SOCKET, which only one client may
// take.
[[nodiscard]] std::optional<QByteArrayList> compositorInterfaces();

// A compositor announcing these interfaces meets the fault: a text-input
// manager Qt's input context uses, and no seat.
[[nodiscard]] bool hasSeatlessTextInput(const QByteArrayList &interfaces);

// Before the application object: names no input-method module where the
// fault would strike, unless the user has named one. True when it did.
bool avoidSeatlessCrash(int argc, char **argv);

} // namespace WaylandSeat
