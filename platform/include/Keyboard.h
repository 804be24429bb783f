#pragma once

// The global keyboard state, as get_key_info reports it.
//
// key_states holds one bit per platform key code (128 codes): the bit of code
// c is bit 7 - (c % 8) of byte c / 8. F1 to F12 are the codes 0x02 to 0x0D;
// Escape, Print, Scroll Lock and Pause are 0x01, 0x0E, 0x0F and 0x10; every
// other key has a code outside 0x02 to 0x0D.

#include "SupportDefs.h"

#include <string>
#include <vector>

struct key_info {
    uint32 modifiers;
    uint8 key_states[16];
};

constexpr uint32 B_SHIFT_KEY = 0x00000001;
constexpr uint32 B_COMMAND_KEY = 0x00000002; // Alt
constexpr uint32 B_CONTROL_KEY = 0x00000004;
constexpr uint32 B_CAPS_LOCK = 0x00000008;
constexpr uint32 B_SCROLL_LOCK = 0x00000010;
constexpr uint32 B_NUM_LOCK = 0x00000020;
constexpr uint32 B_OPTION_KEY = 0x00000040; // Super
constexpr uint32 B_MENU_KEY = 0x00000080;
constexpr uint32 B_LEFT_SHIFT_KEY = 0x00000100;
constexpr uint32 B_RIGHT_SHIFT_KEY = 0x00000200;
constexpr uint32 B_LEFT_COMMAND_KEY = 0x00000400;
constexpr uint32 B_RIGHT_COMMAND_KEY = 0x00000800;
constexpr uint32 B_LEFT_CONTROL_KEY = 0x00001000;
constexpr uint32 B_RIGHT_CONTROL_KEY = 0x00002000;
constexpr uint32 B_LEFT_OPTION_KEY = 0x00004000;
constexpr uint32 B_RIGHT_OPTION_KEY = 0x00008000;

/// Tells the keyboard which keys have a binding, by their names ("F3",
/// "Shift+F3", "Ctrl+F3", "Shift+Ctrl+F3"): once the bindings are loaded,
/// whenever they are committed, and with none as the program quits. Where the
/// desktop's own shortcuts run the keys (a Wayland session without the
/// GlobalShortcuts portal and without a keyboard to read), its shortcuts are
/// set to exactly these keys, in the background; a key the desktop uses for
/// something else is not taken, and one line on stderr says so. With none,
/// the call returns once Trundo's shortcuts are gone (a few seconds at most).
/// Every other keyboard needs nothing and ignores it.
void set_bound_keys(const std::vector<std::string>& keys);

/// Fills info with what the keyboard did since the previous call. B_OK when
/// info has been filled; an error (and info untouched) when there is no
/// keyboard to read, such as no X display. Call it from one thread only. At a
/// call with nothing new it allocates nothing and makes no round trip to the
/// X server.
///
/// While the calls come at most about two pulses apart, a key that went down
/// since the previous call counts as down even if it is up again, so a short
/// tap is not lost: info then holds the keys down at the moment the first new
/// key (other than a modifier or lock key) went down, with every key that
/// went down while those were all still down, and the modifiers down at that
/// moment. So keys count as down together only if they were, and of keys
/// tapped one after the other only the first counts. With no new key, or
/// after a longer gap between calls (the caller was blocked), info holds what
/// is down now and the modifiers down now. Keys and modifiers already down
/// when the keyboard is first read count from the first call. A key takes its
/// code from the keyboard mapping in force when it went down. The lock bits
/// say which locks are on. A key without a code of its own sets the bit of
/// code 0.
///
/// Where the keyboard is read from is chosen at the first call: the X server
/// in an X11 session; in a Wayland session the desktop's GlobalShortcuts
/// portal where it has one (then only F1 to F12, alone or with Shift, Ctrl or
/// both, are ever reported, with the modifier bits of their group, and only
/// while the portal has them bound), else the keyboards' input devices where
/// one can be read, else the desktop's own shortcuts, which run "trundo
/// --press KEY" for each bound key (see set_bound_keys); a press handed in
/// that way counts as a tap of that key in every session.
///
/// Errors: B_BAD_VALUE for a null info; B_NO_INIT while there is no X
/// display (the connection is tried again every few seconds), or when the
/// portal backend cannot be loaded; B_IO_ERROR from the moment the display
/// has been lost. Losing it also posts B_QUIT_REQUESTED to be_app: the
/// session is over.
///
/// Read from the input devices (a Wayland session without the portal where a
/// keyboard can be read, or TRUNDO_KEYBOARD=evdev), every key counts, but only
/// while the user's login session is in front and not locked: otherwise
/// B_NOT_ALLOWED, and what was typed meanwhile is dropped, so it never
/// launches anything later.
status_t get_key_info(key_info* info);

/// The function key and modifiers of a hotkey named as the program names
/// them: "F1" to "F12", alone or after "Shift+", "Ctrl+" or "Shift+Ctrl+"
/// (exactly so spelt). B_OK with *keyCode (0x02 to 0x0D) and *modifiers
/// (B_SHIFT_KEY, B_CONTROL_KEY, or both) set; B_BAD_VALUE for any other
/// text, a null one included.
status_t get_key_for_name(const char* name, uint8* keyCode, uint32* modifiers);
