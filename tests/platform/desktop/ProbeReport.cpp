/*
 * Turns the probe's line-based text back into a ProbeReport and builds the desktop entries that
 * start the probe. WaitForProbeReport waits for the file, reads it and hands the text to
 * ParseProbeReport, which splits each line into key and value and undoes the probe's escaping.
 * ExecArgument and DesktopEntryText work the other way, from plain arguments to the text of a
 * desktop entry.
 */
#include "ProbeReport.h"

#include "Files.h"
#include "Wait.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testsupport {

namespace {

    // Reverses the probe's Escape in one pass from the left, so a doubled backslash is used up
    // before the next character is looked at: \\n gives a backslash and an n, while \n gives a
    // newline. A lone backslash at the end is kept.
    std::string Unescape(const std::string& text)
    {
        std::string plain;
        for (size_t index = 0; index < text.size(); ++index) {
            if (text[index] == '\\' && index + 1 < text.size()) {
                ++index;
                plain += text[index] == 'n' ? '\n' : text[index];
            } else {
                plain += text[index];
            }
        }
        return plain;
    }

    std::set<int> Numbers(const std::string& list)
    {
        std::set<int> numbers;
        std::istringstream in(list);
        int number;
        while (in >> number)
            numbers.insert(number);
        return numbers;
    }

}

std::optional<std::string> ProbeReport::Variable(const std::string& name) const
{
    auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

std::string ProbeProgram()
{
    return TRUNDO_PROBE_PROGRAM;
}

std::optional<ProbeReport> ParseProbeReport(const std::string& text)
{
    ProbeReport report;
    bool sawPid = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        // Only the first space separates, so a value may hold spaces itself. A line without one is
        // all key, with an empty value.
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "pid") {
            report.pid = std::stoi(value);
            sawPid = true;
        } else if (key == "ppid") {
            report.parent = std::stoi(value);
        } else if (key == "sid") {
            report.session = std::stoi(value);
        } else if (key == "pgid") {
            report.processGroup = std::stoi(value);
        } else if (key == "arg") {
            report.arguments.push_back(Unescape(value));
        } else if (key == "blocked") {
            report.blockedSignals = Numbers(value);
        } else if (key == "nondefault") {
            report.nonDefaultSignals = Numbers(value);
        } else if (key == "fd") {
            // The value splits once more: "3 /dev/null" has its gap at 1 and gives descriptor 3
            // the target "/dev/null".
            size_t gap = value.find(' ');
            report.descriptors[std::stoi(value.substr(0, gap))]
                = gap == std::string::npos ? "" : Unescape(value.substr(gap + 1));
        } else if (key == "env") {
            std::string entry = Unescape(value);
            // The first '=' ends the name, so a value may contain more of them; an entry without
            // any is dropped.
            size_t equals = entry.find('=');
            if (equals != std::string::npos)
                report.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
        } else {
            return std::nullopt;
        }
    }
    // An empty text has no unknown key to fail on, so the pid line is what marks a report.
    if (!sawPid)
        return std::nullopt;
    return report;
}

std::optional<ProbeReport> WaitForProbeReport(const std::string& path, std::chrono::milliseconds timeout)
{
    // The probe renames its finished file to this path, so once it exists it is complete.
    if (!WaitUntil([&] { return Exists(path); }, timeout))
        return std::nullopt;
    auto text = ReadFile(path);
    if (!text)
        return std::nullopt;
    return ParseProbeReport(*text);
}

std::string DescribeChildrenOf(pid_t parent)
{
    std::string text;
    for (pid_t child : ChildrenOf(parent)) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or ')', so the state
        // is looked for after the last one. A process that has gone meanwhile gives an empty line
        // and "?".
        size_t close = line.rfind(')');
        std::string state
            = close == std::string::npos || close + 2 >= line.size() ? "?" : line.substr(close + 2, 1);
        text += (text.empty() ? "" : ", ") + std::to_string(child) + " (" + state + ")";
    }
    return text.empty() ? "none" : text;
}

// A single backslash becomes two by quoting and four in the key file; a$b ends up as "a\\$b",
// quotes included.
std::string ExecArgument(const std::string& argument)
{
    // Inside double quotes the Exec value escapes " ` $ \ with a backslash;
    // '%' is written "%%"; the key-file layer then doubles every backslash.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string keyFile;
    for (char c : quoted) {
        if (c == '\\')
            keyFile += "\\\\";
        else
            keyFile += c;
    }
    return keyFile;
}

std::string DesktopEntryText(const std::string& exec, const std::string& extraLines)
{
    // The exec value goes in as it stands, so arguments must already have passed through
    // ExecArgument.
    return "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + exec + "\n" + extraLines;
}

}
