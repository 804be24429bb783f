#pragma once

// Starts one binding text: as an application signature, else as the path of
// something the roster can launch, else by handing the entry to the file
// manager. Runs in the application's thread and waits for the platform.
// Failures are silent; an empty text launches nothing.

/// The file manager's signature, which opens any entry sent to it.
constexpr const char* kTrackerSignature = "application/x-vnd.Be-TRAK";

void LaunchEntry(const char* text);
