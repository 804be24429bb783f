#pragma once

// An X server of the test's own: Xvfb on a free display number (chosen by
// the server through -displayfd), with DISPLAY pointing at it while the
// object lives. Tests never use a real display: the constructor fails the
// test when Xvfb cannot start, rather than falling back on $DISPLAY.

#include "Process.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class Xvfb {
public:
    Xvfb();
    ~Xvfb();

    /// ":N"
    const std::string& DisplayName() const { return m_displayName; }
    /// Ends the server at once (SIGKILL), as when a session's X server dies.
    void Kill();

    /// Runs xdotool with args on this display; its exit status.
    int Xdotool(const std::vector<std::string>& args) const;
    /// Like Xdotool, returning what it printed (trailing newline removed).
    std::string XdotoolOutput(const std::vector<std::string>& args) const;
    /// Window ids whose title matches the regular expression, as xdotool
    /// search --name finds them among mapped windows.
    std::vector<std::string> FindWindows(const std::string& titlePattern) const;
    /// Saves the whole screen as a PNG; false when that failed.
    bool Screenshot(const std::string& pngPath) const;

private:
    std::unique_ptr<Process> m_server;
    std::string m_displayName;
    std::optional<std::string> m_savedDisplay;
};

}
