#pragma once

// The desktop binder for GNOME (before it had the shortcuts portal): each
// bound key becomes a custom shortcut of GNOME's, which gsd-media-keys runs.
// The GSettings side lives in the module libinput-gnome.so (GnomeModule.h),
// loaded here. Internal to platform/input.

#include "DesktopBinder.h"

#include <memory>
#include <string>

/// A binder on GNOME's custom shortcuts; nullptr with *why (one line for the
/// user) when the module cannot be loaded, or GSettings or GNOME's
/// media-keys settings are missing or do not answer.
std::unique_ptr<DesktopBinder> MakeGnomeBinder(std::string* why);
