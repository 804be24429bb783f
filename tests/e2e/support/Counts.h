#pragma once

// Counting what a test reads back: how often a part stands in a program's
// output, and how often a line stands in the launch log.

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

/// How often part stands in text (overlapping places count).
inline size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/// How many of lines are exactly line.
inline size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return size_t(std::count(lines.begin(), lines.end(), line));
}

}
