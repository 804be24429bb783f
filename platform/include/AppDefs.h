#pragma once

// Message codes that the platform itself sends or understands.

#include "SupportDefs.h"

constexpr uint32 B_QUIT_REQUESTED = FourCharCode("_QRQ");
constexpr uint32 B_ABOUT_REQUESTED = FourCharCode("_ABR");
constexpr uint32 B_SIMPLE_DATA = FourCharCode("DATA");
constexpr uint32 B_REFS_RECEIVED = FourCharCode("RRCV");
constexpr uint32 B_ARGV_RECEIVED = FourCharCode("_ARG");
constexpr uint32 B_READY_TO_RUN = FourCharCode("_RTR");
constexpr uint32 B_APP_ACTIVATED = FourCharCode("_ACT");
constexpr uint32 B_PULSE = FourCharCode("_PUL");

// One press of a hotkey handed to the running application from outside its
// keyboard (a desktop's own shortcut runs a command on the key): "key", the
// function key's code (int32, see Keyboard.h), and "modifiers" (int32,
// B_SHIFT_KEY and B_CONTROL_KEY). The roster's listener gives it to the
// keyboard, which counts it as a tap of that key received then; it never
// waits in the application's queue. Sent to another process, it is taken or
// refused at once.
constexpr uint32 kHandedKeyPress = FourCharCode("_HKP");

// Launch flags of an application's resources.
constexpr uint32 B_SINGLE_LAUNCH = 0x0;
constexpr uint32 B_MULTIPLE_LAUNCH = 0x1;
constexpr uint32 B_EXCLUSIVE_LAUNCH = 0x2;
constexpr uint32 B_BACKGROUND_APP = 0x4;
constexpr uint32 B_ARGV_ONLY = 0x8;
