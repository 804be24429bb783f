// An application for the launcher's tests, registered with the roster under
// the signature in $TRUNDO_TEST_SIGNATURE. It appends what happens to it to
// the file $TRUNDO_TEST_REPORT, one line each:
//   ran PID              when it starts (so a launch by signature shows)
//   ready                once its loop runs (with "--run" only)
//   refs WHAT PATH       for every message of refs it receives, WHAT in hex
// Without "--run" it ends at once; with it, it runs until it is killed, as a
// stand-in file manager does.

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <Message.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void Record(const std::string& line)
{
    const char* path = getenv("TRUNDO_TEST_REPORT");
    if (!path)
        return;
    if (FILE* out = fopen(path, "a")) {
        fprintf(out, "%s\n", line.c_str());
        fclose(out);
    }
}

class TestApp : public BApplication {
public:
    explicit TestApp(const char* signature)
        : BApplication(signature)
    {
    }

    void ReadyToRun() override { Record("ready"); }

    void RefsReceived(BMessage* message) override
    {
        char what[16];
        snprintf(what, sizeof what, "%08x", message->what);
        entry_ref ref;
        for (int32 index = 0; message->FindRef("refs", index, &ref) == B_OK; ++index)
            Record(std::string("refs ") + what + " " + ref.path);
    }
};

}

int main(int argc, char** argv)
{
    const char* signature = getenv("TRUNDO_TEST_SIGNATURE");
    if (!signature)
        return 2;
    TestApp app(signature);
    Record("ran " + std::to_string(getpid()));
    if (argc > 1 && strcmp(argv[1], "--run") == 0)
        app.Run();
    return 0;
}
