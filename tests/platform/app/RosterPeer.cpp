// A small program for the roster's tests, run as a separate process.
//   roster_peer serve SIGNATURE LOG   become the application SIGNATURE and
//                                     log every message it receives; one
//                                     with "hold" (int32) holds the loop
//                                     that many milliseconds first, one with
//                                     "reply" (int32) replies with that code
//   roster_peer once SIGNATURE LOG    what a launcher does at start: if a copy
//                                     runs, send it "conf" and end 0; else
//                                     become the application and log; with
//                                     $ROSTER_PEER_GATE set, it first waits
//                                     until that file exists, so that many
//                                     copies search at the same instant
//   roster_peer                       (no arguments: started by a launch)
//                                     append "launched" to $ROSTER_PEER_MARK
// Log lines are written whole with O_APPEND, so copies can share one log.
// Like trundo, it holds its standard descriptors before anything else.

#include <AppDefs.h>
#include <Application.h>
#include <List.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>

#include "base/StandardDescriptors.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32 kConf = FourCharCode("conf");

std::string g_log;

void Log(const std::string& line)
{
    int fd = open(g_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

std::string Describe(const BMessage* message)
{
    char code[16];
    std::snprintf(code, sizeof code, "%08x", message->what);
    std::string line = std::string("message ") + code;
    entry_ref ref;
    for (int32 index = 0; message->FindRef("refs", index, &ref) == B_OK; ++index)
        line += " ref=[" + ref.path + "]";
    const char* text = nullptr;
    if (message->FindString("text", &text) == B_OK)
        line += std::string(" text=[") + text + "]";
    return line;
}

class PeerApp : public BApplication {
public:
    explicit PeerApp(const char* signature)
        : BApplication(signature)
    {
    }

    void MessageReceived(BMessage* message) override
    {
        int32 value = 0;
        if (message->FindInt32("hold", &value) == B_OK)
            usleep(useconds_t(value) * 1000);
        Log(Describe(message));
        if (message->FindInt32("reply", &value) == B_OK)
            message->SendReply(uint32(value));
    }
    void RefsReceived(BMessage* message) override { Log("refs-received " + Describe(message)); }
};

int Serve(const char* signature)
{
    PeerApp app(signature);
    Log("running " + std::to_string(getpid()));
    app.Run();
    return 0;
}

}

int main(int argc, char** argv)
{
    base::HoldStandardDescriptors();
    if (argc == 1) {
        const char* mark = std::getenv("ROSTER_PEER_MARK");
        if (!mark)
            return 2;
        g_log = mark;
        Log("launched " + std::to_string(getpid()));
        return 0;
    }
    if (argc != 4)
        return 2;
    std::string mode = argv[1];
    const char* signature = argv[2];
    g_log = argv[3];

    if (mode == "serve")
        return Serve(signature);
    if (mode == "once") {
        if (const char* gate = std::getenv("ROSTER_PEER_GATE")) {
            Log("at-gate " + std::to_string(getpid()));
            for (int i = 0; i < 50000 && access(gate, F_OK) != 0; ++i)
                usleep(200);
        }
        BRoster roster;
        BList list(20);
        roster.GetAppList(signature, &list);
        if (list.CountItems() < 1)
            return Serve(signature);
        BMessenger messenger(signature, -1);
        status_t status = messenger.SendMessage(kConf, nullptr);
        Log("sent " + std::to_string(getpid()) + " " + std::to_string(status));
        return status == B_OK ? 0 : 3;
    }
    return 2;
}
