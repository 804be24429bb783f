// A program module, as the windows module is, whose window's hooks throw.

#include "ThrowingWindowModule.h"

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Window.h>

#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

// Opens a window whose message hook throws, catches or prints, depending on which of four codes it
// receives. The host finds throwing_window_calls by name and passes in a function of its own;
// OpenWindow gives that function to the window and queues the codes, which the window's looper
// then takes in posting order.
constexpr uint32 kThrowRuntimeError = FourCharCode("trun");
constexpr uint32 kThrowBadAlloc = FourCharCode("tall");
constexpr uint32 kCatchTheProgramsThrow = FourCharCode("tcat");
constexpr uint32 kCarryOn = FourCharCode("tgon");

class ThrowingWindow : public BWindow {
public:
    explicit ThrowingWindow(void (*programThrows)())
        : BWindow(BRect(40, 40, 240, 140), "Throwing window", B_TITLED_WINDOW, 0)
        , m_programThrows(programThrows)
    {
    }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case kThrowRuntimeError:
            throw std::runtime_error("thrown by the window's hook in the module");
        case kThrowBadAlloc:
            throw std::bad_alloc();
        case kCatchTheProgramsThrow:
            try {
                m_programThrows();
                std::printf("the program's call returned\n");
            } catch (const std::logic_error& error) {
                std::printf("the module caught: %s\n", error.what());
            }
            // Output sent to a file is buffered; flushing here keeps this line ahead of what is
            // written later through another stream.
            std::fflush(stdout);
            break;
        case kCarryOn:
            std::printf("the window went on\n");
            std::fflush(stdout);
            be_app->PostMessage(B_QUIT_REQUESTED);
            break;
        default:
            BWindow::MessageReceived(message);
        }
    }

private:
    void (*m_programThrows)();
};

void OpenWindow(void (*programThrows)())
{
    ThrowingWindow* window = new ThrowingWindow(programThrows);
    window->Show();
    // The four codes are queued without waiting, so the last two are handled only if the looper
    // outlives both throws.
    for (uint32 what : { kThrowRuntimeError, kThrowBadAlloc, kCatchTheProgramsThrow, kCarryOn })
        window->PostMessage(what);
}

}

extern "C" const ThrowingWindowCalls throwing_window_calls = { OpenWindow };
