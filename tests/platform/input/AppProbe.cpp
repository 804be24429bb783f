// An application that reads the keyboard at every pulse, as the key scan
// does, and ends only when its loop is told to quit. It writes "connected" to
// the file named by its argument once a read has worked.

#include <Application.h>
#include <Keyboard.h>

#include <cstdio>
#include <string>

namespace {

class PollingApplication : public BApplication {
public:
    explicit PollingApplication(std::string markerPath)
        : BApplication("application/x-vnd.trundo-input-probe")
        , m_markerPath(std::move(markerPath))
    {
        SetPulseRate(100000);
    }

    void Pulse() override
    {
        key_info info;
        if (get_key_info(&info) != B_OK || m_connected)
            return;
        m_connected = true;
        if (FILE* file = fopen(m_markerPath.c_str(), "w")) {
            fputs("connected\n", file);
            fclose(file);
        }
    }

private:
    std::string m_markerPath;
    bool m_connected = false;
};

}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    PollingApplication application(argv[1]);
    application.Run();
    return 0;
}
