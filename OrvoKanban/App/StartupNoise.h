#pragma once

// A healthy start prints nothing. The web engine reports its GL set-up at
// info level, its QML module warns about three of its own types on every
// start, and it says so when the sandbox is off (which it is only for root,
// by our choice): none of it tells a user anything. Only those known messages
// are dropped; every other warning still prints, and with QT_LOGGING_RULES
// set nothing is dropped at all.
namespace StartupNoise {

// Before the application object, so that the first messages are covered too.
void quieten();

} // namespace StartupNoise
