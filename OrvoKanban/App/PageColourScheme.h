#pragma once

// The ticket page's colours follow the desktop's palette. Chromium takes its
// colour scheme from the flags it reads once, when the web engine starts, so
// this runs after the application object exists (the palette is known) and
// before the first web view or profile.
namespace PageColourScheme {

// With a dark window palette, asks the page for its dark colours
// (prefers-color-scheme: dark); flags the user set stay.
void followPalette();

} // namespace PageColourScheme
