#include "LaunchEntry.h"

#include "BindingTable.h"
#include "KeyLabel.h"
#include "LogText.h"

#include <AppDefs.h>
#include <Entry.h>
#include <LaunchReport.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>

#include <cstdio>
#include <memory>

namespace {

void ReportFailure(const std::string& label, const std::string& reason)
{
    // The reason may quote the text, which the label has escaped already.
    std::string line = "trundo: " + label + ": " + EscapedForLog(reason) + "\n";
    std::fputs(line.c_str(), stderr);
}

}

status_t LaunchEntry(const char* text, const std::string& keyName)
{
    // An empty slot is the user's choice, not a failure worth a line.
    bool silent = text == nullptr || *text == '\0';
    // The label goes into every line about this launch, those printed in
    // the background included, so it is escaped once here.
    std::string label
        = (keyName.empty() ? "" : keyName + " ") + "\"" + EscapedForLog(text ? text : "") + "\"";
    // A launch that ends in the background prints its own line with it.
    set_launch_label(label.c_str());

    // Only B_BAD_VALUE means "not a signature"; any other failure (such as a
    // valid signature that no application has) ends the attempt here.
    status_t result = be_roster->Launch(text, nullptr, nullptr);
    if (result != B_BAD_VALUE) {
        if (result != B_OK && !silent)
            ReportFailure(label, last_launch_error());
        return result;
    }

    entry_ref ref;
    if (get_ref_for_path(text, &ref) != B_OK) {
        if (!silent)
            ReportFailure(label, "not an application signature, and no such file");
        return silent ? B_BAD_VALUE : B_ENTRY_NOT_FOUND;
    }
    if (be_roster->Launch(&ref, nullptr, nullptr) == B_OK)
        return B_OK;

    BMessage message(B_REFS_RECEIVED);
    message.AddRef("refs", &ref);
    BMessenger tracker(kTrackerSignature, -1);
    status_t sent = tracker.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT);
    if (sent != B_OK && !silent)
        ReportFailure(label, last_launch_error());
    return sent;
}

std::string SlotKeyName(int32 slot)
{
    int32 group = slot / kKeysPerGroup;
    int32 key = slot % kKeysPerGroup;
    std::unique_ptr<char[]> name(KeyLabel(group, key));
    if (key == kChordKey)
        return std::string(name.get()) + "F-keys together";
    return name.get();
}
