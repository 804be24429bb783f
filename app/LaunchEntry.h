#pragma once

// Starts one binding text: as an application signature, else as the path of
// something the roster can launch, else by handing the entry to the file
// manager. Runs in the application's thread; the platform's launch calls
// hold it only briefly, and one that must wait on another process goes on in
// the background. An empty text launches nothing.
//
// A launch that starts nothing says so in one line on stderr (which the
// desktop's journal keeps): the key, the binding text and why. A launch that
// works prints nothing. Control characters in the text are escaped there
// (LogText.h), so the text cannot forge a line.

#include <SupportDefs.h>

#include <string>

/// The file manager's signature, which opens any entry sent to it.
constexpr const char* kTrackerSignature = "application/x-vnd.Be-TRAK";

/// keyName names the hotkey in the failure line ("Shift+F3"); empty leaves
/// it out. B_OK when something started or goes on starting in the
/// background; otherwise why not (an empty text: B_BAD_VALUE), which the key
/// scan need not look at.
status_t LaunchEntry(const char* text, const std::string& keyName = "");

/// The key of slot (group × 13 + key) as a user names it: "F3", "Shift+F3",
/// "Ctrl+F-keys together" for a group's chord slot.
std::string SlotKeyName(int32 slot);
