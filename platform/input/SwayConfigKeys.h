#pragma once

// The keys that the user's sway config binds in its default mode, read from
// the config's text as sway's IPC gives it (get_config), so that a key the
// user gave to something else is reported rather than taken: a "bindsym"
// sent at run time would silently replace the user's binding. It follows
// what sway does with the text: comments, lines continued by a backslash,
// "set $name value" variables, "bindsym { ... }" blocks; bindings inside
// "mode" and other blocks are not the default mode's. Modifier names are
// sway's (Shift, Control or Ctrl, Mod1 or Alt, Mod4, ...), in any case and
// order.
//
// FIXME: files the config includes ("include") are not read, as get_config
// gives the main file only; nor are "bindcode" lines, whose codes depend on
// the keymap.

#include <set>
#include <string>
#include <string_view>

class SwayConfigKeys {
public:
    explicit SwayConfigKeys(std::string_view config);

    /// Whether the config binds this key combination ("Shift+F3").
    bool Binds(std::string_view combination) const;

private:
    std::set<std::string> m_bound; // in canonical form
};
