#pragma once

// Qt Quick's accessible items tell assistive technology no keys: an entry of
// the menus would be read without the shortcut shown beside it. A QML item
// that declares a property "accessibleKeyBinding" (a text such as "Ctrl+R")
// is presented as Qt Quick presents it, plus that text as the key binding of
// its actions, which is where screen readers look for it.
namespace KeyBindingAccessible {

// Once per application, before the first window is shown to assistive technology.
void install();

} // namespace KeyBindingAccessible
