#pragma once

// Parts of the program built as shared objects of their own and loaded the
// first time they are needed, so that a program which never needs one never
// maps it, nor the libraries under it: a Trundo that only scans keys stays
// small. A module is named by its file name ("libname.so") and found on the
// executable's library path (its RUNPATH names the module folder of the
// build or of the installation). A module stays loaded until the process
// ends, and its entry points stay valid.

/// The address of the entry point named entry (a C symbol) in the module
/// fileName, loading the module on the first call. nullptr when the module
/// cannot be loaded (missing, or a symbol of its own unresolved) or has no
/// such entry; stderr then says which module and why. Any thread.
void* find_module_entry(const char* fileName, const char* entry);
