/*
 * Builds each quoted word in one pass, opening single quotes at the first character that needs
 * them and closing them at the next one that does not. The command line is these words joined by
 * spaces.
 */
#include "ShellWords.h"

namespace {

bool IsPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.'
        || c == '_' || c == '-' || c == '+' || c == '=';
}

}

std::string ShellQuoted(std::string_view word)
{
    // Without the quotes an empty argument would vanish from the line and the ones after it would
    // move up.
    if (word.empty())
        return "''";
    std::string quoted;
    bool inQuotes = false;
    auto closeQuotes = [&] {
        if (inQuotes)
            quoted += '\'';
        inQuotes = false;
    };
    for (char c : word) {
        if (IsPlain(c)) {
            closeQuotes();
            quoted += c;
        } else if (c == '\'') {
            closeQuotes();
            quoted += "\"'\"";
        } else if (c == '\\') {
            closeQuotes();
            quoted += "\"\\\\\"";
        } else {
            // Neighbouring special characters share one pair of quotes: a b'c becomes a' 'b"'"c.
            if (!inQuotes)
                quoted += '\'';
            inQuotes = true;
            quoted += c;
        }
    }
    closeQuotes();
    return quoted;
}

std::string ShellCommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        line += ShellQuoted(word);
    }
    return line;
}
