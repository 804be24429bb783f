#pragma once

// The global keyboard state, as get_key_info reports it.
//
// key_states holds one bit per platform key code (128 codes): the bit of code
// c is bit 7 - (c % 8) of byte c / 8. F1 to F12 are the codes 0x02 to 0x0D;
// Escape, Print, Scroll Lock and Pause are 0x01, 0x0E, 0x0F and 0x10; every
// other key has a code outside 0x02 to 0x0D.

#include "SupportDefs.h"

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

/// Fills info with what the keyboard did since the previous call: every key
/// down now, and every key that went down after the previous call even if it
/// is up again, with the modifiers that were down when it went down. B_OK
/// when info has been filled; an error (and info untouched) when there is no
/// keyboard to read, such as no X display. Call it from one thread only. At a
/// call with nothing new it allocates nothing and makes no round trip to the
/// X server.
///
/// When keys went down since the previous call, the modifiers are those that
/// were down when the first of them (other than a modifier or lock key) went
/// down; otherwise they are those down now. The lock bits say which locks are
/// on. A key without a code of its own sets the bit of code 0.
///
/// Errors: B_BAD_VALUE for a null info; B_NO_INIT while there is no X
/// display (the connection is tried again every few seconds); B_IO_ERROR from
/// the moment the display has been lost. Losing it also posts
/// B_QUIT_REQUESTED to be_app: the session is over.
status_t get_key_info(key_info* info);
