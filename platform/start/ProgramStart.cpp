// The program's start-up code: the process's entry point runs it around
// main (-Wl,--wrap=main, set by this library), in the order that
// StartSequence.h writes down, with these steps:
//   the standard descriptors held, the session bus's address settled;
//   --help and --version answered, any other argument refused (status 2),
//   without starting or reaching any copy; --press KEY, with a KEY that
//   names a hotkey, passed on to main, which needs no keyboard for it;
//   a start with no readable keyboard (no display, portal nor input
//   device) ended with status 1;
//   a start with a roster folder that is not sound ended with status 1;
// and after main, status 1 for a start that failed on the way (the roster
// refused the application, a hand-off was not taken). Each failure has
// said why in one line on stderr.

#include <AppFileInfo.h>
#include <File.h>

#include "StartSequence.h"
#include "app/KeyPressTaker.h"
#include "app/StartOutcome.h"
#include "base/StandardDescriptors.h"
#include "base/UserFolder.h"
#include "desktop/SessionBus.h"
#include "input/KeyboardAccess.h"
#include "input/KeyboardBackend.h"

#include <Keyboard.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

extern "C" int __real_main(int argc, char** argv, char** envp);

namespace {

constexpr int kUsageError = 2;

void PrintUsage(FILE* stream)
{
    const char* name = appkit::ProgramName();
    std::fprintf(stream,
        "Usage: %s [--help | --version | --press KEY]\n"
        "Without arguments, starts %s on this display, or asks the copy that\n"
        "runs there already to open its configuration window.\n"
        "  --help         show this help and exit\n"
        "  --version      show the name and version and exit\n"
        "  --press KEY    press KEY for the copy that runs on this display, or,\n"
        "                 where none runs, start KEY's program once; KEY is F1\n"
        "                 to F12, alone or after Shift+, Ctrl+ or Shift+Ctrl+\n",
        name, name);
}

// The long text of the executable's own version record ("Name 1.2").
std::string VersionText()
{
    BFile self("/proc/self/exe", B_READ_ONLY);
    BAppFileInfo info(&self);
    version_info version {};
    if (info.InitCheck() == B_OK && info.GetVersionInfo(&version, B_APP_VERSION_KIND) == B_OK
        && version.long_info[0]) {
        version.long_info[sizeof version.long_info - 1] = '\0';
        return version.long_info;
    }
    return appkit::ProgramName();
}

int RefuseArgument(const char* problem, const char* argument)
{
    std::fprintf(stderr, "%s: %s \"%s\"\n", appkit::ProgramName(), problem, argument);
    PrintUsage(stderr);
    return kUsageError;
}

start::CommandLineAnswer AnswerCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return {};
    bool help = std::strcmp(argv[1], "--help") == 0;
    bool version = std::strcmp(argv[1], "--version") == 0;
    bool press = std::strcmp(argv[1], "--press") == 0;
    if ((help || version) && argc == 2) {
        if (help)
            PrintUsage(stdout);
        else
            std::printf("%s\n", VersionText().c_str());
        return { 0 };
    }
    if (press) {
        uint8 keyCode;
        uint32 modifiers;
        if (argc < 3)
            return { RefuseArgument("--press needs a key, such as", "Shift+F3") };
        if (get_key_for_name(argv[2], &keyCode, &modifiers) != B_OK)
            return { RefuseArgument("--press: no such key", argv[2]) };
        if (argc > 3)
            return { RefuseArgument("unexpected argument", argv[3]) };
        return { std::nullopt, false };
    }
    if (help || version)
        return { RefuseArgument("unexpected argument", argv[2]) };
    return { RefuseArgument("unknown argument", argv[1]) };
}

// The roster's listener hands each press to the keyboard chosen at start.
bool HandToKeyboard(uint8 keyCode, uint32 modifiers, std::chrono::steady_clock::time_point receivedAt)
{
    return ActiveKeyboard().TakePress({ keyCode, modifiers, receivedAt });
}

start::StartSteps ProgramSteps()
{
    start::StartSteps steps;
    steps.holdStandardDescriptors = base::HoldStandardDescriptors;
    steps.settleSessionBus = desktop::SettleSessionBusAddress;
    steps.answerCommandLine = AnswerCommandLine;
    steps.chooseKeyboard = input::KeyboardUnreadable;
    // The roster's folder says itself why it is refused.
    steps.checkUserFolder = [] { return base::UserFolder().has_value(); };
    steps.main = [](int argc, char** argv, char** envp) {
        appkit::SetKeyPressTaker(HandToKeyboard);
        return __real_main(argc, argv, envp);
    };
    steps.startFailed = appkit::StartFailed;
    steps.report = [](const std::string& line) {
        std::fprintf(stderr, "%s: %s\n", appkit::ProgramName(), line.c_str());
    };
    return steps;
}

}

extern "C" int __wrap_main(int argc, char** argv, char** envp)
{
    return start::RunStart(ProgramSteps(), argc, argv, envp);
}
