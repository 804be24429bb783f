// A program linked as trundo is (trundo_link_as_program) that loads the
// throwing window's module given as its argument, the way trundo loads its
// windows module, and runs until the window asks it to quit.

#include "ThrowingWindowModule.h"

#include <AppDefs.h>
#include <Application.h>
#include <Module.h>

#include <cstdio>
#include <stdexcept>

namespace {

const char* g_modulePath = nullptr;

void ProgramThrows()
{
    throw std::logic_error("thrown by the program");
}

class Host : public BApplication {
public:
    Host()
        : BApplication("application/x-vnd.velmora-trundo-test-throwing-host")
    {
    }

    void ReadyToRun() override
    {
        auto* calls = static_cast<const ThrowingWindowCalls*>(
            find_module_entry(g_modulePath, "throwing_window_calls"));
        if (!calls) {
            std::fprintf(stderr, "the module did not load\n");
            PostMessage(B_QUIT_REQUESTED);
            return;
        }
        calls->openWindow(&ProgramThrows);
    }
};

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    g_modulePath = argv[1];
    Host* host = new Host;
    host->Run();
    delete host;
    std::printf("the program ended normally\n");
    return 0;
}
