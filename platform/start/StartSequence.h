#pragma once

// The order of a program's start, written once: what runs before main, main
// itself, and the exit status. ProgramStart.cpp fills the steps with the
// real ones and runs them from the process's entry point; a test can fill
// them with stand-ins. Main thread only, once.

#include <functional>
#include <optional>
#include <string>

namespace start {

struct StartSteps {
    /// Keeps descriptors 0 to 2 open, before anything else opens a file.
    std::function<void()> holdStandardDescriptors;
    /// Settles the session bus's address while no other thread runs.
    std::function<void()> settleSessionBus;
    /// The exit status for a command line that asks for something other
    /// than a start (it has done it), or nullopt for a start.
    std::function<std::optional<int>(int argc, char** argv)> answerCommandLine;
    /// Chooses the keyboard; the one line that says why none can be read,
    /// or nullopt.
    std::function<std::optional<std::string>()> chooseKeyboard;
    /// Whether the per-user folder is sound; when not, it has said why.
    std::function<bool()> checkUserFolder;
    std::function<int(int argc, char** argv, char** envp)> main;
    /// Whether the start failed on the way (it has said why).
    std::function<bool()> startFailed;
    /// Where the keyboard's line goes, with the program's name before it.
    std::function<void(const std::string& line)> report;
};

/// Runs the steps in the order above. The status: the command line's
/// answer; 1 when no keyboard can be read or the folder is refused (main
/// does not run); else 1 when the start failed on the way, or main's own.
int RunStart(const StartSteps& steps, int argc, char** argv, char** envp);

}
