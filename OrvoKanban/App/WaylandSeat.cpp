/*
 * Decides, before Qt starts, whether its Wayland input-method context has to be kept out, and does
 * so through the environment. The last function chains the others: the user's own setting and the
 * platform test come first because they need no connection, then a short-lived client connection
 * collects the compositor's interface names, which are searched for text input without a seat. A
 * step that gets no answer leaves the environment as it was.
 */
#include "WaylandSeat.h"

#include "Logging/LoggingCategories.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <wayland-client.h>

namespace {

// More than any compositor announces; the list stays bounded whatever one sends.
constexpr qsizetype maximumInterfaces = 4096;

// Runs inside the round trip, once per global. The QByteArray copies the name, as libwayland's
// string does not outlive the event.
void announced(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    auto *interfaces = static_cast<QByteArrayList *>(data);
    if (interfaces->size() < maximumInterfaces)
        interfaces->append(QByteArray(interface));
}

// Has nothing to do, but libwayland calls through the listener table and needs an entry here.
void withdrawn(void *, wl_registry *, uint32_t) { }

const wl_registry_listener listener { announced, withdrawn };

} // namespace

namespace WaylandSeat {

bool platformIsWayland(int argc, char **argv)
{
    QByteArray platform;
    // The argument wins over the variable; Qt takes either dash form.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    if (platform.isEmpty())
        platform = qgetenv("QT_QPA_PLATFORM");
    // Only the first entry of a list counts: "wayland;xcb" gives true, "xcb;wayland" false. The
    // prefix test lets "wayland-egl" through too.
    if (!platform.isEmpty())
        return platform.split(';').constFirst().trimmed().startsWith("wayland");
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

std::optional<QByteArrayList> compositorInterfaces()
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return std::nullopt;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    QByteArrayList interfaces;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &interfaces);
    // The registry's events are dispatched here, so the list is filled by the time this returns. A
    // negative result means the connection failed, and a partial list is then dropped.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return std::nullopt;
    return interfaces;
}

bool hasSeatlessTextInput(const QByteArrayList &interfaces)
{
    // The protocols Qt 6.4's Wayland input contexts speak.
    static const QByteArrayList textInput { "zwp_text_input_manager_v1", "zwp_text_input_manager_v2",
        "zwp_text_input_manager_v4", "qt_text_input_method_manager_v1" };
    const bool offersTextInput = std::any_of(textInput.cbegin(), textInput.cend(),
        [&](const QByteArray &name) { return interfaces.contains(name); });
    return offersTextInput && !interfaces.contains("wl_seat");
}

bool avoidSeatlessCrash(int argc, char **argv)
{
    // Any module the user names, even none, keeps Qt from the Wayland input context.
    if (qEnvironmentVariableIsSet("QT_IM_MODULE") || !platformIsWayland(argc, argv))
        return false;
    const std::optional<QByteArrayList> interfaces = compositorInterfaces();
    if (!interfaces || !hasSeatlessTextInput(*interfaces))
        return false;
    qputenv("QT_IM_MODULE", "none");
    qCDebug(lcApp, "the Wayland compositor has no seat: input methods are off");
    return true;
}

} // namespace WaylandSeat
