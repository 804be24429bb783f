#include "Trundo.h"

#include "BoundKeys.h"
#include "Commands.h"
#include "KeyScanner.h"
#include "LaunchEntry.h"
#include "PrefsFile.h"
#include "WindowModule.h"

#include <Rect.h>

#include <cstdio>

namespace {

const BRect kConfigWindowFrame(50, 50, 445, 330);

}

Trundo::Trundo()
    : BApplication(kAppSignature)
    , m_heldCounter(0)
    , m_keyInfo {}
{
    PrefsFile* prefs = new PrefsFile();
    status_t loaded = prefs->Load(m_bindings);
    // Nothing at the path is a first start, not a failure; anything else
    // that keeps the bindings from loading is told, or the user's next save
    // would replace a file they never saw loaded.
    if (!prefs->Existed() && prefs->FirstStartSave() != B_OK)
        m_startWarning = LogSettingsFailure(SettingsFailure::Write, prefs->FirstStartSave());
    else if (prefs->Existed() && loaded != B_OK)
        m_startWarning = LogSettingsFailure(SettingsFailure::Read, loaded);
    // First start: the loop does not run yet, so the window opens as soon
    // as it does.
    if (!prefs->Existed())
        PostMessage(kCmdConfigure);
    delete prefs;
    set_bound_keys(BoundKeyNames(m_bindings));
    SetPulseRate(kPulseRate);
}

Trundo::~Trundo()
{
    // A desktop that runs the keys itself must not go on running them.
    set_bound_keys({});
}

void Trundo::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kCmdConfigure:
        OpenConfigWindow();
        break;
    case kCmdUse:
        // The window committed the table: the keys follow it at once.
        set_bound_keys(BoundKeyNames(m_bindings));
        break;
    case kCmdSave:
        set_bound_keys(BoundKeyNames(m_bindings));
        SaveSettings();
        break;
    default:
        BApplication::MessageReceived(message);
        break;
    }
}

void Trundo::OpenConfigWindow()
{
    const WindowModule* windows = LoadWindowModule();
    if (!windows)
        return;
    // One configuration window at most; an open one is left where it is.
    // A warning's alert is a window too, but no configuration window.
    if (CountWindows() > windows->openWarnings())
        return;
    windows->openConfigWindow(m_bindings.Slots(), kConfigWindowFrame);
}

void Trundo::SaveSettings()
{
    PrefsFile* prefs = new PrefsFile();
    status_t status = prefs->Save(m_bindings);
    delete prefs;
    // The table stays as the window committed it, so the keys go on with
    // the new bindings; only the file kept the old ones.
    if (status != B_OK)
        ShowWarning(LogSettingsFailure(SettingsFailure::Write, status));
}

std::string Trundo::LogSettingsFailure(SettingsFailure failure, status_t status)
{
    SettingsNotice notice = MakeSettingsNotice(failure, PrefsFile::LocalPath(), status);
    std::fprintf(stderr, "%s\n", notice.logLine.c_str());
    return notice.alertText;
}

void Trundo::ReadyToRun()
{
    // A failure met in the constructor is shown once the loop runs.
    if (m_startWarning.empty())
        return;
    std::string text;
    text.swap(m_startWarning);
    ShowWarning(text);
}

void Trundo::ShowWarning(const std::string& text)
{
    // Unlike the About box, it holds neither the loop nor the keys.
    if (const WindowModule* windows = LoadWindowModule())
        windows->showWarning(text.c_str());
}

void Trundo::Pulse()
{
    if (get_key_info(&m_keyInfo) != B_OK)
        return;
    if (auto slot = ScanKeys(m_keyInfo, m_heldCounter))
        LaunchEntry(m_bindings.Text(*slot), SlotKeyName(*slot));
}

void Trundo::AboutRequested()
{
    // Holds the application's loop, and so every hotkey, until dismissed.
    if (const WindowModule* windows = LoadWindowModule())
        windows->showAbout();
}
