#pragma once

// "trundo --press KEY": a desktop's own shortcut system runs it for each
// press of a bound key. It hands one press of the key to the copy that runs
// on this display, whose key scan then counts it as a tap of that key and
// group; where no copy runs, it launches the key's binding from the
// settings file itself, once. It never opens a window and never stays.
//
// The option's name and the key names are the start-up's to check
// (Keyboard.h's get_key_for_name), before main.

/// The command line's option.
constexpr const char* kPressOption = "--press";

/// The exit status: 0 when the press was taken or the binding launched; 1,
/// with one line on stderr, when nothing was taken or started; 2 for a
/// keyName that names no hotkey.
int PressKey(const char* keyName);
