#include "FakeLogin.h"

#include "Files.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

FakeLogin::FakeLogin(const std::string& folder, FakeSessionState state)
{
    std::string socket = folder + "/system_bus_socket";
    m_address = "unix:path=" + socket;
    m_daemon = std::make_unique<Process>(std::vector<std::string> { "dbus-daemon", "--session", "--nofork",
                                             "--nopidfile", "--address=" + m_address },
        std::map<std::string, std::string> {}, folder + "/dbus-daemon.log");
    if (!WaitUntil([&] { return Exists(socket); }, std::chrono::seconds(10))) {
        ADD_FAILURE() << "the private bus never opened its socket: "
                      << ReadFile(folder + "/dbus-daemon.log").value_or("");
        return;
    }
    std::string uid = std::to_string(state.uid < 0 ? long(getuid()) : state.uid);
    std::string log = folder + "/fake-logind.log";
    // "silent" wins: when answers is false, foundByProcess has no effect.
    const char* find = !state.answers ? "silent" : state.foundByProcess ? "pid" : "id";
    m_service = std::make_unique<Process>(std::vector<std::string> { FAKE_LOGIND_PROGRAM, m_address,
                                              state.active ? "1" : "0", state.locked ? "1" : "0", uid, find },
        std::map<std::string, std::string> {}, log);
    if (!WaitUntil([&] { return ReadFile(log).value_or("").find("ready") != std::string::npos; },
            std::chrono::seconds(10)))
        ADD_FAILURE() << "the stand-in for logind never got its name: " << ReadFile(log).value_or("");
}

FakeLogin::~FakeLogin()
{
    // Null if the bus never came up. The service stops before the bus it is connected to.
    if (m_service)
        m_service->Stop();
    if (m_daemon)
        m_daemon->Stop();
}

void FakeLogin::StopService()
{
    if (m_service)
        m_service->Stop();
}

void FakeLogin::SetActive(bool active)
{
    SetProperty("Active", active);
}

void FakeLogin::SetLocked(bool locked)
{
    SetProperty("LockedHint", locked);
}

void FakeLogin::SetProperty(const char* name, bool value)
{
    // Properties.Set takes its value as a variant, which gdbus writes in angle brackets.
    int status
        = Run({ "gdbus", "call", "--address", m_address, "--dest", "org.freedesktop.login1", "--object-path",
            "/org/freedesktop/login1/session/c7", "--method", "org.freedesktop.DBus.Properties.Set",
            "org.freedesktop.login1.Session", name, value ? "<true>" : "<false>" });
    EXPECT_EQ(status, 0) << "could not set " << name << " on the stand-in for logind";
}

std::string DeadBusAddress(const std::string& folder)
{
    return "unix:path=" + folder + "/no_bus_here";
}

}
