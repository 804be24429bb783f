#pragma once

// Whole-file helpers for tests: bytes in and out, exactly.

#include <optional>
#include <string>

namespace testsupport {

/// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
/// Writes bytes (creating the file with mode) and fails the calling test on error.
void WriteFile(const std::string& path, const std::string& bytes, int mode = 0644);
/// Writes a shell script or other executable file (mode 0755).
void WriteExecutable(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
/// Whether a socket is bound anywhere below folder (a running copy has
/// registered there).
bool SocketUnder(const std::string& folder);

}
