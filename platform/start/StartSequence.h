#pragma once

// The order of a program's start, written once: what runs before main, main
// itself, and the exit status. ProgramStart.cpp fills the steps with the
// real ones and runs them from the process's entry point; a test can fill
// them with stand-ins. Main thread only, once.

#include <functional>
#include <optional>
#include <string>

namespace start {

/// What a command line asks for.
struct CommandLineAnswer {
    /// The exit status of a command line that asked for something other
    /// than a run of main (it has done it); nullopt: main runs.
    std::optional<int> status;
    /// Whether main's run needs a keyboard: a start does; a press handed to
    /// the running copy, or launched where none runs, does not.
    bool readsKeyboard = true;
};

struct StartSteps {
    /// Keeps descriptors 0 to 2 open, before anything else opens a file.
    std::function<void()> holdStandardDescriptors;
    /// Settles the session bus's address while no other thread runs.
    std::function<void()> settleSessionBus;
    std::function<CommandLineAnswer(int argc, char** argv)> answerCommandLine;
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

/// Runs the steps in the order above, the keyboard's only where the command
/// line needs it. The status: the command line's answer; 1 when no keyboard
/// can be read or the folder is refused (main does not run); else 1 when the
/// start failed on the way, or main's own.
int RunStart(const StartSteps& steps, int argc, char** argv, char** envp);

}
