#include "PressKey.h"

#include "KeyScanner.h"
#include "LaunchEntry.h"
#include "LogText.h"
#include "PrefsFile.h"
#include "Trundo.h"

#include <AppDefs.h>
#include <Entry.h>
#include <Keyboard.h>
#include <LaunchReport.h>
#include <List.h>
#include <Messenger.h>
#include <Roster.h>

#include <cstdio>
#include <optional>

namespace {

// The launch of a binding without a running copy: which slot the scan would
// take for the key, from the settings file as it stands.
int LaunchFromSettings(uint8 keyCode, uint32 modifiers, const char* keyName)
{
    key_info info {};
    info.modifiers = modifiers;
    info.key_states[keyCode / 8] |= uint8(0x80 >> (keyCode % 8));
    int32 heldCounter = 0;
    std::optional<int32> slot = ScanKeys(info, heldCounter);
    if (!slot)
        return 2;

    // A press must not write the first-start file: the first real start
    // still opens the window.
    if (!BEntry(PrefsFile::kPath).Exists()) {
        std::fprintf(stderr, "trundo: %s: no copy of trundo runs, and there is no settings file %s to take its binding from\n",
            keyName, EscapedForLog(PrefsFile::LocalPath()).c_str());
        return 1;
    }
    BindingTable bindings;
    PrefsFile* prefs = new PrefsFile();
    status_t loaded = prefs->Load(bindings);
    delete prefs;
    std::string name = SlotKeyName(*slot);
    if (loaded != B_OK) {
        std::fprintf(stderr, "trundo: %s: no copy of trundo runs, and the settings file %s cannot be read\n",
            name.c_str(), EscapedForLog(PrefsFile::LocalPath()).c_str());
        return 1;
    }
    const char* text = bindings.Text(*slot);
    if (!text || !*text) {
        std::fprintf(stderr, "trundo: %s: nothing is bound to it\n", name.c_str());
        return 1;
    }
    if (LaunchEntry(text, name) != B_OK)
        return 1;
    // A launch that goes on in the background must end before this process
    // does; it says itself why it failed.
    return wait_for_launches(BMessenger::kCommandTimeout * 2) == B_OK ? 0 : 1;
}

}

int PressKey(const char* keyName)
{
    uint8 keyCode;
    uint32 modifiers;
    if (get_key_for_name(keyName, &keyCode, &modifiers) != B_OK)
        return 2;

    BRoster roster;
    BList list(20);
    roster.GetAppList(kAppSignature, &list);
    if (list.CountItems() < 1)
        return LaunchFromSettings(keyCode, modifiers, keyName);

    // The running copy's keyboard takes it at once, or refuses it; a press
    // not taken has been said on stderr.
    BMessage press(kHandedKeyPress);
    press.AddInt32("key", keyCode);
    press.AddInt32("modifiers", int32(modifiers));
    BMessenger messenger(kAppSignature, -1);
    return messenger.SendMessage(&press, nullptr, BMessenger::kCommandTimeout) == B_OK ? 0 : 1;
}
