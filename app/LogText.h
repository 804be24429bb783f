#pragma once

// Text from files and from the user (binding texts, paths) on its way to
// stderr, which the desktop's journal keeps and a terminal may show. A
// newline in it would forge a second journal line, an escape sequence would
// drive the terminal; so control characters are written as C escapes.

#include <string>
#include <string_view>

/// text with each control character (below 0x20, and DEL) written as "\n",
/// "\t", "\r" or "\xHH"; every other byte as it is. Text without control
/// characters comes back unchanged, so escaping twice changes nothing more.
std::string EscapedForLog(std::string_view text);
