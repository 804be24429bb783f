#include "SessionBus.h"

#include "Detach.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace desktop {

void SettleSessionBusAddress()
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    // A parent of ours that found no bus passes its no-bus address on (to
    // a program it started directly, such as a test's).
    if (address && std::strcmp(address, kNoSessionBus) == 0) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        address = nullptr;
    }
    if (address && *address)
        return;
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info;
        std::string bus = std::string(runtime) + "/bus";
        if (stat(bus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
}

}
