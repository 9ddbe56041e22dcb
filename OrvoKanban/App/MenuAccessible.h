#pragma once

// The menus as assistive technology meets them. Qt Quick presents a menu
// bar's titles as menu bars of their own and tells no keys: a screen reader
// would read the bar as nested bars and an entry without the shortcut shown
// beside it. Titles and entries are presented as Qt Quick presents them,
// except that a title is a menu item of its bar, and that an item declaring a
// property "accessibleKeyBinding" (a text such as "Ctrl+R") has that text as
// the key binding of its actions, which is where screen readers look for it.
namespace MenuAccessible {

// Once per application, before the first window is shown to assistive technology.
void install();

} // namespace MenuAccessible
