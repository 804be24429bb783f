// The start-up sequence with stand-ins for every step: which steps run, in
// which order, and the exit status, for each way a start can go.

#include "start/StartSequence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// What each step answers in one case. The table below fills these fields by position, so their
// order must not change without changing every row.
struct Outcome {
    std::optional<int> commandLine; // the command line's own answer
    bool readsKeyboard = true; // whether main's run needs the keyboard
    // No value means that a keyboard was found; a text is the line to be reported.
    std::optional<std::string> keyboardProblem;
    bool folderSound = true;
    int mainStatus = 0;
    bool startFailed = false;
};

// One way a start can go: the steps' answers, then the step names, exit status and reported lines
// that must come of them.
struct Case {
    const char* name;
    Outcome outcome;
    std::vector<std::string> steps;
    int status;
    std::vector<std::string> reported;
};

// These steps run in every case, even when the command line settles the matter. The list has to
// stand above kCases, since objects in one source file are initialised from top to bottom and the
// table copies it while being built.
const std::vector<std::string> kBefore = { "hold", "bus", "command line" };

std::vector<std::string> Then(std::vector<std::string> more)
{
    std::vector<std::string> all = kBefore;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// The last three fields are the expected results. Main's status of 3 is passed on as it is, while
// a main that returns 0 still ends with 1 if the start failed on the way. A command line answer, 0
// included, ends the start at once.
const Case kCases[] = {
    { "a plain start runs main and ends with its status", { std::nullopt, true, std::nullopt, true, 0, false },
        Then({ "keyboard", "folder", "main", "start failed?" }), 0, {} },
    { "main's own status is kept", { std::nullopt, true, std::nullopt, true, 3, false },
        Then({ "keyboard", "folder", "main", "start failed?" }), 3, {} },
    { "a start that failed on the way ends with 1", { std::nullopt, true, std::nullopt, true, 0, true },
        Then({ "keyboard", "folder", "main", "start failed?" }), 1, {} },
    { "--help or --version answers before anything is chosen", { 0, true, std::nullopt, true, 0, false }, kBefore,
        0, {} },
    { "a bad argument ends with its usage status", { 2, true, std::nullopt, true, 0, false }, kBefore, 2, {} },
    { "no keyboard ends with 1 and its line, before the folder is touched",
        { std::nullopt, true, std::string("no keyboard here"), true, 0, false }, Then({ "keyboard" }), 1,
        { "no keyboard here" } },
    { "a refused folder ends with 1 without main", { std::nullopt, true, std::nullopt, false, 0, false },
        Then({ "keyboard", "folder" }), 1, {} },
    { "a press handed on runs main without the keyboard, which it would not need",
        { std::nullopt, false, std::string("no keyboard here"), true, 0, false },
        Then({ "folder", "main", "start failed?" }), 0, {} },
    { "a press with a refused folder ends with 1 without main",
        { std::nullopt, false, std::nullopt, false, 0, false }, Then({ "folder" }), 1, {} },
};

}

TEST(StartSequence, RunsItsStepsInOrderAndEndsWithTheRightStatus)
{
    for (const Case& row : kCases) {
        std::vector<std::string> steps;
        std::vector<std::string> reported;
        // The steps note their names in local vectors held by reference, so RunStart has to finish
        // within this turn of the loop.
        start::StartSteps stand;
        stand.holdStandardDescriptors = [&] { steps.push_back("hold"); };
        stand.settleSessionBus = [&] { steps.push_back("bus"); };
        stand.answerCommandLine = [&](int, char**) {
            steps.push_back("command line");
            // Both halves of the answer matter: a status ends the start, and without one the
            // second decides whether the keyboard step runs.
            return start::CommandLineAnswer { row.outcome.commandLine, row.outcome.readsKeyboard };
        };
        stand.chooseKeyboard = [&] {
            steps.push_back("keyboard");
            return row.outcome.keyboardProblem;
        };
        stand.checkUserFolder = [&] {
            steps.push_back("folder");
            return row.outcome.folderSound;
        };
        stand.main = [&](int argc, char** argv, char**) {
            steps.push_back("main");
            // Main must get the program's own arguments unchanged.
            EXPECT_EQ(argc, 1) << row.name;
            EXPECT_STREQ(argv[0], "trundo") << row.name;
            return row.outcome.mainStatus;
        };
        stand.startFailed = [&] {
            steps.push_back("start failed?");
            return row.outcome.startFailed;
        };
        stand.report = [&](const std::string& line) { reported.push_back(line); };

        // argv needs writable characters, so the name is an array and not a literal; the list ends
        // with a null pointer as it does for a real main.
        char name[] = "trundo";
        char* argv[] = { name, nullptr };
        int status = start::RunStart(stand, 1, argv, nullptr);
        // The whole lists are compared, so a step that is missing, repeated or out of turn fails
        // the case.
        EXPECT_EQ(steps, row.steps) << row.name;
        EXPECT_EQ(status, row.status) << row.name;
        EXPECT_EQ(reported, row.reported) << row.name;
    }
}
