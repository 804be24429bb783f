#pragma once

// The command codes that the application and its configuration window send
// each other. A command is a message that holds only its code.

#include <SupportDefs.h>

constexpr uint32 kCmdConfigure = FourCharCode("conf"); // open the window unless one is open
constexpr uint32 kCmdSave
    = FourCharCode("sapp"); // window: commit and close; application: the keys follow, write the file
constexpr uint32 kCmdUse
    = FourCharCode("ilis"); // window: commit and close, file untouched; application: the keys follow
constexpr uint32 kCmdAdd = FourCharCode("aitm"); // add or replace the entry marked in the pop-ups
constexpr uint32 kCmdDelete = FourCharCode("ditm"); // delete the selected entry
constexpr uint32 kCmdPopUpChoice = FourCharCode("cpop"); // select the row of the pair marked in the pop-ups
constexpr uint32 kCmdKeyListSelected = FourCharCode("desp"); // a key-list row was selected
constexpr uint32 kCmdProgListSelected = FourCharCode("desk"); // a program-list row was selected
constexpr uint32 kCmdScrolled = FourCharCode("vach"); // the shared scroll bar moved
constexpr uint32 kCmdQuit = FourCharCode("qapp"); // quit the program, nothing saved
