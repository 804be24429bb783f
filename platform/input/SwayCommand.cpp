#include "SwayCommand.h"

namespace {

// Whether a word of the line begins with a quote: sway would strip it at the
// first reading, and the shell would read another word.
bool HasWordBeginningWithAQuote(std::string_view line)
{
    bool inSingle = false;
    bool inDouble = false;
    bool wordStart = true;
    for (char c : line) {
        if (wordStart && (c == '\'' || c == '"'))
            return true;
        wordStart = false;
        if (c == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (c == '"' && !inSingle)
            inDouble = !inDouble;
        else if (c == ' ' && !inSingle && !inDouble)
            wordStart = true;
    }
    return false;
}

}

std::optional<std::string> SwayBindCommand(std::string_view swayKey, std::string_view shellLine)
{
    if (shellLine.empty() || HasWordBeginningWithAQuote(shellLine))
        return std::nullopt;
    std::string command = "bindsym --no-repeat " + std::string(swayKey) + " exec ";
    for (char c : shellLine) {
        // Read twice, each reading turning "$$" into "$".
        if (c == '$')
            command += "$$$";
        command += c;
    }
    return command;
}

std::string SwayUnbindCommand(std::string_view swayKey)
{
    return "unbindsym --no-repeat " + std::string(swayKey);
}
