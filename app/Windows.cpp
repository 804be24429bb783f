// The whole of the windows module (WindowModule.h).

#include "AboutText.h"
#include "ConWin.h"
#include "WindowModule.h"

#include <Alert.h>
#include <InterfaceDefs.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> g_openWarnings { 0 };

void OpenConfigWindow(char** slots, BRect frame)
{
    ConWin* window = new ConWin(slots, frame);
    window->Show();
}

void ShowAbout()
{
    BAlert* alert
        = new BAlert("", kAboutText, kAboutButton, nullptr, nullptr, B_WIDTH_FROM_WIDEST, B_INFO_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    alert->Go();
}

void ShowWarning(const char* text)
{
    BAlert* alert = new BAlert("", text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    ++g_openWarnings;
    // A failure's alert must not hold the application's loop: the keys
    // would be dead until someone pressed "OK" (at login, nobody might).
    try {
        std::thread([alert] {
            alert->Go();
            --g_openWarnings;
        }).detach();
    } catch (const std::system_error&) {
        alert->Go();
        --g_openWarnings;
    }
}

int OpenWarnings()
{
    return g_openWarnings.load();
}

}

extern "C" const WindowModule trundo_windows = { OpenConfigWindow, ShowAbout, ShowWarning, OpenWarnings };
