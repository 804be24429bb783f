#include "Trundo.h"

#include "Commands.h"
#include "KeyScanner.h"
#include "LaunchEntry.h"
#include "PrefsFile.h"
#include "WindowModule.h"

#include <Rect.h>

namespace {

const BRect kConfigWindowFrame(50, 50, 445, 330);

}

Trundo::Trundo()
    : BApplication(kAppSignature)
    , m_heldCounter(0)
    , m_keyInfo {}
{
    PrefsFile* prefs = new PrefsFile();
    prefs->Load(m_bindings);
    // First start: the loop does not run yet, so the window opens as soon
    // as it does.
    if (!prefs->Existed())
        PostMessage(kCmdConfigure);
    delete prefs;
    SetPulseRate(kPulseRate);
}

Trundo::~Trundo() = default;

void Trundo::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kCmdConfigure:
        OpenConfigWindow();
        break;
    case kCmdSave:
        SaveSettings();
        break;
    default:
        BApplication::MessageReceived(message);
        break;
    }
}

void Trundo::OpenConfigWindow()
{
    // One configuration window at most; an open one is left where it is.
    if (CountWindows() != 0)
        return;
    if (const WindowModule* windows = LoadWindowModule())
        windows->openConfigWindow(m_bindings.Slots(), kConfigWindowFrame);
}

void Trundo::SaveSettings()
{
    PrefsFile* prefs = new PrefsFile();
    prefs->Save(m_bindings);
    delete prefs;
}

void Trundo::Pulse()
{
    if (get_key_info(&m_keyInfo) != B_OK)
        return;
    if (auto slot = ScanKeys(m_keyInfo, m_heldCounter))
        LaunchEntry(m_bindings.Text(*slot));
}

void Trundo::AboutRequested()
{
    // Holds the application's loop, and so every hotkey, until dismissed.
    if (const WindowModule* windows = LoadWindowModule())
        windows->showAbout();
}
