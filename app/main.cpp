// Keeps one copy of Trundo running: a further copy hands "conf" to the
// running one, which opens its configuration window, and ends; "--press KEY"
// hands the running copy one press of a hotkey instead (PressKey.h). The
// platform's start-up runs around this main (platform/start): it answers
// the command line, checks that a keyboard can be read and that the
// per-user folder is sound before main runs, and gives the exit status of a
// start that failed after it.

#include "Commands.h"
#include "PressKey.h"
#include "Trundo.h"

#include <List.h>
#include <Messenger.h>
#include <Roster.h>

#include <cstring>

int main(int argc, char** argv, char**)
{
    // The start-up has checked the command line: a press, or a start.
    if (argc == 3 && std::strcmp(argv[1], kPressOption) == 0)
        return PressKey(argv[2]);

    BRoster* roster = new BRoster();
    BList* list = new BList(20);
    // Asked before this copy has an application object, so it is not listed.
    roster->GetAppList(kAppSignature, list);
    if (list->CountItems() < 1) {
        delete roster;
        delete list;
        Trundo* app = new Trundo();
        app->Run();
        delete app;
        return 0;
    }

    BMessenger* messenger = new BMessenger(kAppSignature, -1);
    messenger->SendMessage(kCmdConfigure, nullptr);
    delete messenger;
    delete roster;
    delete list;
    return 0;
}
