// The whole of the windows module (WindowModule.h).

#include "AboutText.h"
#include "ConWin.h"
#include "WindowModule.h"

#include <Alert.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>

#include <atomic>
#include <system_error>

namespace {

std::atomic<int> g_openWarnings { 0 };

constexpr uint32 kWaitForPress = FourCharCode("wfpr");

// Waits for a failure's alert on a looper of its own, so that the
// application's loop, and with it the keys, goes on meanwhile; ends itself
// once the alert is gone.
class WarningWaiter : public BLooper {
public:
    explicit WarningWaiter(BAlert* alert)
        : BLooper("warning")
        , m_alert(alert)
    {
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kWaitForPress) {
            BLooper::MessageReceived(message);
            return;
        }
        m_alert->Go();
        --g_openWarnings;
        Quit();
    }

private:
    BAlert* m_alert;
};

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
    auto* waiter = new WarningWaiter(alert);
    try {
        waiter->Run();
    } catch (const std::system_error&) {
        // No thread to be had: the alert holds the loop rather than go unseen.
        waiter->Quit();
        alert->Go();
        --g_openWarnings;
        return;
    }
    waiter->PostMessage(kWaitForPress);
}

int OpenWarnings()
{
    return g_openWarnings.load();
}

}

extern "C" const WindowModule trundo_windows = { OpenConfigWindow, ShowAbout, ShowWarning, OpenWarnings };
