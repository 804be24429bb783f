#pragma once

// Whether this process's start went wrong in a way that must end it with a
// failure status: the program's start-up code (platform/start) reads it
// once main has returned. Whoever marks it has already said why in one line
// on stderr. Any thread.

namespace appkit {

/// The start failed: the application was not allowed to run (another copy
/// serves this display, the roster's folder was refused), or a process with
/// no application of its own could not hand its message to the running one.
void MarkStartFailed();
bool StartFailed();

/// The program's name, for the lines it writes on stderr.
const char* ProgramName();

}
