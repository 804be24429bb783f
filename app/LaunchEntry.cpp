#include "LaunchEntry.h"

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>

void LaunchEntry(const char* text)
{
    // Only B_BAD_VALUE means "not a signature"; any other failure (such as a
    // valid signature that no application has) ends the attempt here.
    if (be_roster->Launch(text, nullptr, nullptr) != B_BAD_VALUE)
        return;

    entry_ref ref;
    if (get_ref_for_path(text, &ref) != B_OK)
        return;
    if (be_roster->Launch(&ref, nullptr, nullptr) == B_OK)
        return;

    BMessage message(B_REFS_RECEIVED);
    message.AddRef("refs", &ref);
    BMessenger tracker(kTrackerSignature, -1);
    tracker.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT);
}
