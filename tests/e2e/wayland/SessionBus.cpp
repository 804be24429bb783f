/*
 * Runs a private dbus-daemon from a configuration file written under the root folder, and talks to
 * it by running dbus-send once per call. A name query goes from NameHasOwner through Call to
 * Output, which runs the command with its output in a scratch file and reads that file back.
 * m_address steers all of this: it has to be set before the first query, and it is emptied when
 * the bus does not answer in time, after which NameHasOwner says false without running a command.
 */
#include "SessionBus.h"

#include "Files.h"
#include "Wait.h"

#include <filesystem>

namespace testsupport {

std::optional<std::string> Output(const std::vector<std::string>& argv, const std::string& scratch,
    const std::map<std::string, std::string>& environment)
{
    // Calls on one bus share a scratch file, so the previous call's output goes first.
    std::filesystem::remove(scratch);
    Process process(argv, environment, scratch);
    auto status = process.Wait(std::chrono::seconds(20));
    if (!status || *status != 0)
        return std::nullopt;
    return ReadFile(scratch).value_or("");
}

SessionBus::SessionBus(const std::string& root)
    : m_root(root)
{
    std::filesystem::create_directories(m_root);
    std::string address = "unix:path=" + m_root + "/bus";
    WriteFile(m_root + "/bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>"
            + address
            + "</listen><auth>EXTERNAL</auth>\n"
              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    m_daemon = std::make_unique<Process>(
        std::vector<std::string> { "dbus-daemon", "--nofork", "--config-file=" + m_root + "/bus.conf" },
        std::map<std::string, std::string> {}, m_root + "/bus.log");
    // Set before the wait, because NameHasOwner gives up at once on an empty address.
    m_address = address;
    if (!WaitUntil([&] { return NameHasOwner("org.freedesktop.DBus"); }, std::chrono::seconds(30)))
        m_address.clear();
}

SessionBus::~SessionBus()
{
    m_daemon->Stop();
}

std::optional<std::string> SessionBus::Call(const std::string& destination, const std::string& path,
    const std::string& method, const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv { "dbus-send", "--bus=" + m_address, "--print-reply",
        "--dest=" + destination, path, method };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Output(argv, m_root + "/dbus-send.out");
}

bool SessionBus::NameHasOwner(const std::string& name) const
{
    if (m_address.empty())
        return false;
    auto output = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
        { "string:" + name });
    // A failed call counts as "no owner", so waiting for a name to go away also ends when the bus
    // cannot be asked.
    return output && output->find("boolean true") != std::string::npos;
}

bool SessionBus::WaitForName(const std::string& name, bool owned, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return NameHasOwner(name) == owned; }, timeout);
}

}
