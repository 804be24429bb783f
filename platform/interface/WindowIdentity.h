#pragma once

// What a desktop needs to tell the program's windows apart from others and
// match them with the program's desktop entry: one window class and one set
// of icons, the same on every window.
//
// The class is the X convention's pair: the executable's file name
// ("trundo") and that name with a capital first letter ("Trundo"), which is
// the application's name; a desktop entry's StartupWMClass gives the latter.
// The icons are the large and small icons of the executable's own
// resources.

#include <string>

namespace window_identity {

/// Makes every window shown from now on carry the class and the icons.
/// Display thread, once, when the display has opened.
void Apply();

/// The application's name: the executable's file name with a capital first
/// letter. It is also the title of an alert that was given none.
const std::string& ApplicationName();

}
