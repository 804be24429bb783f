#pragma once

// Whole-file helpers for tests: bytes in and out, exactly.

#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

namespace testsupport {

/// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
/// Writes bytes (creating the file with mode) and fails the calling test on error.
void WriteFile(const std::string& path, const std::string& bytes, int mode = 0644);
/// Writes a shell script or other executable file (mode 0755).
void WriteExecutable(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
/// The names in folder, without "." and ".."; empty when it cannot be read.
std::set<std::string> NamesIn(const std::string& folder);
/// The permission bits of what path names (links followed), or mode_t(-1)
/// when there is nothing.
mode_t ModeOf(const std::string& path);
/// Whether a socket is bound anywhere below folder (a running copy has
/// registered there).
bool SocketUnder(const std::string& folder);

}
