#pragma once

// A command line that a desktop runs through the POSIX shell or through
// GLib's shell-style parser, made from words that must reach the program
// exactly (a path with spaces, quotes or a dollar sign). Plain characters
// stay bare and the rest goes inside single quotes, with a single quote as
// "'" and a backslash as "\\", so the line holds no backslash that is not
// inside double quotes, and a word that begins with a plain character (an
// absolute path, an option) begins the same in the line: sway's command
// parser, which reads the line before the shell does, then keeps every word
// whole too (SwayCommand.h adds what it needs on top).

#include <string>
#include <string_view>
#include <vector>

/// One word, quoted so that the shell reads it back unchanged.
std::string ShellQuoted(std::string_view word);

/// The words quoted and joined by single spaces.
std::string ShellCommandLine(const std::vector<std::string>& words);
