#pragma once

// Reading what the probe program (probe.cpp) recorded about how it was
// started, and other helpers for tests that check launched programs by what
// really ran.

#include "Process.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ProbeReport {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t session = 0;
    pid_t processGroup = 0;
    std::vector<std::string> arguments; // argv, argv[0] first
    std::set<int> blockedSignals;
    std::set<int> nonDefaultSignals;
    std::map<int, std::string> descriptors; // fd -> what /proc says it names
    std::map<std::string, std::string> environment;

    bool LeadsItsSession() const { return session == pid; }
    std::optional<std::string> Variable(const std::string& name) const;
};

/// The path of the built probe program.
std::string ProbeProgram();

/// Parses a report; nullopt when the text is not one.
std::optional<ProbeReport> ParseProbeReport(const std::string& text);
/// Waits until the probe has written its report at path and parses it;
/// nullopt when none came within timeout.
std::optional<ProbeReport> WaitForProbeReport(
    const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// ChildrenOf(parent) (Process.h) as text, for a failure message ("12 (Z), 15 (S)").
std::string DescribeChildrenOf(pid_t parent);

/// One argument of a desktop entry's Exec key, quoted as the desktop-entry
/// format requires (so spaces, quotes, '$', '%' and backslashes survive).
std::string ExecArgument(const std::string& argument);
/// The text of a desktop entry of type Application with the given Exec
/// value, name, and extra lines ("Key=value\n...") after them.
std::string DesktopEntryText(const std::string& exec, const std::string& extraLines = "");

}
