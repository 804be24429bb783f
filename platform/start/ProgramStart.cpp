// The program's start-up code: the process's entry point runs this before
// and after main. Programs that link it (-Wl,--wrap=main, set by this
// library) get, before main:
//   --help and --version answered, any other argument refused (status 2),
//   without starting or reaching any copy;
//   a start with no readable keyboard (no display, portal nor input
//   device) ended with status 1,
//   before anything is registered, written or locked;
//   a start with a roster folder that is not sound ended with status 1;
// and after main, status 1 for a start that failed on the way (the roster
// refused the application, a hand-off was not taken). Each failure has
// said why in one line on stderr.

#include <AppFileInfo.h>
#include <File.h>

#include "app/StartOutcome.h"
#include "base/UserFolder.h"
#include "input/KeyboardAccess.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" int __real_main(int argc, char** argv, char** envp);

namespace {

constexpr int kUsageError = 2;

void PrintUsage(FILE* stream)
{
    const char* name = appkit::ProgramName();
    std::fprintf(stream,
        "Usage: %s [--help | --version]\n"
        "Without arguments, starts %s on this display, or asks the copy that\n"
        "runs there already to open its configuration window.\n"
        "  --help     show this help and exit\n"
        "  --version  show the name and version and exit\n",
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

// The exit status for a command line that asks for something other than a
// start, or -1 for a start.
int AnswerCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return -1;
    bool help = std::strcmp(argv[1], "--help") == 0;
    bool version = std::strcmp(argv[1], "--version") == 0;
    if ((help || version) && argc == 2) {
        if (help)
            PrintUsage(stdout);
        else
            std::printf("%s\n", VersionText().c_str());
        return 0;
    }
    const char* problem = help || version ? "unexpected argument" : "unknown argument";
    std::fprintf(stderr, "%s: %s \"%s\"\n", appkit::ProgramName(), problem, argv[help || version ? 2 : 1]);
    PrintUsage(stderr);
    return kUsageError;
}

}

extern "C" int __wrap_main(int argc, char** argv, char** envp)
{
    if (int status = AnswerCommandLine(argc, argv); status >= 0)
        return status;
    // The keyboard is chosen here, once, for the whole run.
    if (std::optional<std::string> problem = input::KeyboardUnreadable()) {
        std::fprintf(stderr, "%s: %s\n", appkit::ProgramName(), problem->c_str());
        return 1;
    }
    // The roster's folder says itself why it is refused.
    if (!base::UserFolder())
        return 1;
    int status = __real_main(argc, argv, envp);
    return appkit::StartFailed() ? 1 : status;
}
