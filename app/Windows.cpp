// The whole of the windows module (WindowModule.h).

#include "AboutText.h"
#include "ConWin.h"
#include "WindowModule.h"

#include <Alert.h>
#include <InterfaceDefs.h>

namespace {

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
    alert->Go();
}

}

extern "C" const WindowModule trundo_windows = { OpenConfigWindow, ShowAbout, ShowWarning };
