#pragma once

// The sway commands that bind a key to a shell command line at run time and
// remove that binding again. Sway reads the text twice before the shell gets
// it: once when "bindsym" arrives, once when the key runs the binding. Each
// time it splits commands at ';' and ',' and words at spaces outside quotes,
// takes a backslash as an escape even inside quotes, strips the quotes of a
// word that begins with one (for "bindsym", the first time), and replaces
// "$name" by a variable of the user's config, "$$" by "$". So the line must
// come from ShellCommandLine (no backslash outside double quotes, every word
// beginning plain), and each '$' is doubled once per reading.

#include <optional>
#include <string>
#include <string_view>

/// "bindsym --no-repeat KEY exec LINE" (Trundo's key names, "Shift+F3",
/// "Ctrl+F3", are sway's too), with LINE made to survive both
/// readings; nullopt when LINE holds a word that begins with a quote, which
/// sway would strip.
std::optional<std::string> SwayBindCommand(std::string_view swayKey, std::string_view shellLine);

/// "unbindsym --no-repeat KEY".
std::string SwayUnbindCommand(std::string_view swayKey);
