// Launches that start nothing, with the real trundo under Xvfb: the one
// line each kind of failure writes on stderr, a session bus that accepts
// connections and never answers, and no session bus at all.

#include "Barrier.h"
#include "Files.h"
#include "SilentBus.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <optional>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Sets or unsets one variable of the test's environment, which trundo
// inherits, and puts it back.
class Variable {
public:
    Variable(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = getenv(name))
            m_saved = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Variable()
    {
        if (m_saved)
            setenv(m_name.c_str(), m_saved->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

// The processes of this user whose name is one of names and whose
// environment holds HOME=home.
std::vector<std::string> ProcessesOfHome(const std::vector<std::string>& names, const std::string& home)
{
    std::vector<std::string> found;
    std::string homeEntry = "HOME=" + home + '\0';
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string name = ReadFile("/proc/" + pid + "/comm").value_or("");
        if (!name.empty())
            name.pop_back();
        if (std::find(names.begin(), names.end(), name) == names.end())
            continue;
        if (ReadFile("/proc/" + pid + "/environ").value_or("").find(homeEntry) != std::string::npos)
            found.push_back(name + " " + pid);
    }
    closedir(proc);
    return found;
}

class FailedLaunch : public testing::Test {
protected:
    // A desktop entry "<id>.desktop" in the test's data home.
    void WriteEntry(const std::string& id, const std::string& exec)
    {
        std::string folder = m_session.Home().DataHome() + "/applications";
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/" + id + ".desktop",
            "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n", 0644);
    }

    // A program that records its launch under name, with whatever its
    // environment says of a session bus.
    std::string BusRecordingMarker(const std::string& name)
    {
        std::string path = m_session.Home().Home() + "/bin/" + name;
        WriteExecutable(path,
            "#!/bin/sh\nprintf '%s\\n' \"${DBUS_SESSION_BUS_ADDRESS-unset}\" > '" + m_session.Home().Root()
                + "/" + name + ".bus'\necho '" + name + "' >> '" + m_session.LogPath() + "'\n");
        return path;
    }

    void StartListening()
    {
        m_session.Start();
        ASSERT_TRUE(m_session.WaitUntilReadingKeys()) << "trundo never started to read the keyboard";
    }

    // What trundo wrote, less the line that says at start how it reads the
    // keys (the keyboard tests check that one).
    std::string Output() const
    {
        std::string text = ReadFile(m_session.OutputPath()).value_or("");
        size_t start = text.find("trundo: reading the keys through ");
        if (start != std::string::npos) {
            size_t end = text.find('\n', start);
            text.erase(start, end == std::string::npos ? std::string::npos : end - start + 1);
        }
        return text;
    }

    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 5s) const
    {
        return WaitUntil([&] { return Output().find(text) != std::string::npos; }, timeout);
    }

    int Xdo(std::vector<std::string> args) { return m_session.X().Xdotool(args); }

    TrundoSession m_session;
    // Ctrl+F11, which no case binds.
    Barrier m_barrier { m_session, 26 + 10, "ctrl+F11" };
};

struct FailureCase {
    const char* key; // as xdotool names it
    int slot;
    std::string text;
    std::string line; // how its stderr line starts after "trundo: "
};

}

TEST_F(FailedLaunch, EachKindOfFailureWritesOneLineNamingTheKeyTheBindingAndWhy)
{
    // No folder of the machine's own: no handler opens the document.
    Variable dataDirs("XDG_DATA_DIRS", m_session.Home().Root() + "/no-data");
    std::string document = m_session.Home().Home() + "/notes.unknown-kind";
    WriteFile(document, std::string("\x01\x02\x03 not text", 12), 0644);
    // An entry that wants a terminal, on a PATH where GIO finds none: GIO
    // refuses it with a message of its own.
    std::string folder = m_session.Home().DataHome() + "/applications";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/trundo-in-terminal.desktop",
        "[Desktop Entry]\nType=Application\nName=Terminal program\nTerminal=true\nExec="
            + m_session.Marker("terminal-F6") + "\n",
        0644);

    const FailureCase cases[] = {
        { "F3", 2, "no/such/program here",
            "F3 \"no/such/program here\": not an application signature, and no such file" },
        { "F4", 3, "application/x-vnd.nobody-has-this",
            "F4 \"application/x-vnd.nobody-has-this\": no application has the signature "
            "application/x-vnd.nobody-has-this" },
        { "F6", 5, "application/x-vnd.trundo-in-terminal", "F6 \"application/x-vnd.trundo-in-terminal\": " },
        { "shift+F7", 13 + 6, document, "Shift+F7 \"" + document + "\": " },
    };

    std::vector<std::string> texts(39);
    for (const FailureCase& row : cases)
        texts[size_t(row.slot)] = row.text;
    texts[26 + 7] = m_session.Marker("ctrl-F8");
    m_barrier.Bind(texts);
    m_session.WriteSettings(texts);
    {
        Variable path("PATH", m_session.Home().Root() + "/no-programs");
        ASSERT_NO_FATAL_FAILURE(StartListening());
    }

    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.key);
        Xdo({ "key", row.key });
        std::string line = "trundo: " + row.line;
        EXPECT_TRUE(WaitForOutput(line)) << "no line \"" << line << "\" in:\n" << Output();
        // The sentinel also lets the next press count as new.
        EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
    }
    std::string output = Output();
    EXPECT_NE(output.find("terminal"), std::string::npos) << "the desktop's own reason is missing:\n"
                                                          << output;
    EXPECT_NE(output.find("no application is set to open files of type"), std::string::npos)
        << "the document's failure does not say why:\n"
        << output;

    Xdo({ "key", "ctrl+F8" });
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << "the working binding launched nothing";
    // A line the launch wrote would stand before the sentinel's launch.
    EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_EQ(Output(), output) << "a launch that worked wrote something";
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 4) << "not one line per failure:\n" << output;
}

TEST_F(FailedLaunch, ASessionBusThatNeverAnswersFailsTheEntryInTimeAndHoldsNothingElse)
{
    SilentBus silentBus(m_session.Home().Root() + "/silent-bus");
    ASSERT_TRUE(silentBus.IsListening());
    Variable bus("DBUS_SESSION_BUS_ADDRESS", silentBus.Address());

    WriteEntry("trundo-marker", m_session.Marker("entry-F4"));
    std::vector<std::string> texts(39);
    texts[3] = "application/x-vnd.trundo-marker";
    texts[2] = m_session.Marker("none-F3");
    m_session.WriteSettings(texts);
    ASSERT_NO_FATAL_FAILURE(StartListening());

    Xdo({ "key", "F4" });
    const std::string line = "trundo: F4 \"application/x-vnd.trundo-marker\": no answer within 5 seconds";
    for (size_t tap = 1; tap <= 4; ++tap) {
        // A tap that falls into the pulse after the last launch is not seen:
        // it is tried again, every half second, well within F4's 5 seconds.
        ASSERT_TRUE(m_session.TapUntil(
            "F3", [&] { return m_session.Launches().size() >= tap; }, 500ms))
            << "F3 tap " << tap << " launched nothing";
        EXPECT_EQ(Output().find(line), std::string::npos) << "F3 tap " << tap << " waited behind F4's launch";
    }
    EXPECT_EQ(m_session.RunFurtherCopy(), 0) << "a further copy did not hand over";
    EXPECT_TRUE(m_session.WaitForConfigWindow()) << "the window did not open while F4's launch waited";

    EXPECT_TRUE(WaitForOutput(line, 10s)) << "F4's launch never failed:\n" << Output();
    EXPECT_EQ(m_session.Launches(), Lines(4, "none-F3")) << "F4's launch started after all";
}

TEST_F(FailedLaunch, WithNoSessionBusAnEntryLaunchesAndLeavesNoBusOfOursRunning)
{
    Variable bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    WriteEntry("trundo-marker", BusRecordingMarker("entry-F4"));
    std::vector<std::string> texts(39);
    texts[3] = "application/x-vnd.trundo-marker";
    texts[2] = BusRecordingMarker("none-F3");
    m_session.WriteSettings(texts);
    ASSERT_NO_FATAL_FAILURE(StartListening());

    Xdo({ "key", "F4" });
    ASSERT_TRUE(m_session.WaitForLaunches(1)) << "the desktop entry did not start:\n" << Output();
    ASSERT_TRUE(m_session.TapUntil("F3", [&] { return m_session.Launches().size() >= 2; }));
    EXPECT_EQ(m_session.Launches(), (Lines { "entry-F4", "none-F3" }));
    const std::vector<std::string> busPrograms { "dbus-daemon", "dbus-launch" };
    EXPECT_EQ(ProcessesOfHome(busPrograms, m_session.Home().Home()), Lines {})
        << "a session bus was started for the launch";

    // What the programs were given: no session bus, as trundo found it.
    for (const char* name : { "entry-F4", "none-F3" })
        EXPECT_EQ(ReadFile(m_session.Home().Root() + "/" + name + ".bus").value_or(""), "unset\n") << name;
    m_session.Running().Stop();
    EXPECT_EQ(ProcessesOfHome(busPrograms, m_session.Home().Home()), Lines {});
    EXPECT_EQ(Output(), "");
}

// With no session bus, trundo names an address nothing connects to in its
// own environment only: no line it prints says "disabled:", whether the
// keys were to come through the desktop's portal or a desktop entry cannot
// be launched.
TEST(NoSessionBus, NoLineNamesTheInternalAddress)
{
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* key; // pressed until the line comes; nullptr for none
        std::string line; // how the awaited line starts, after "trundo: "
    } cases[] = {
        { "the portal chosen", { { "TRUNDO_KEYBOARD", "portal" } }, nullptr,
            "the keys cannot be read: no session bus" },
        { "a Wayland session", { { "WAYLAND_DISPLAY", "wayland-absent" }, { "XDG_SESSION_TYPE", "wayland" } },
            nullptr, "reading the keys through" },
        { "an entry that cannot start", { { "PATH", "/nonexistent" } }, "F6",
            "F6 \"application/x-vnd.trundo-in-terminal\": " },
    };
    Variable bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TrundoSession session;
        // An entry that wants a terminal, where GIO finds none.
        std::string folder = session.Home().DataHome() + "/applications";
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/trundo-in-terminal.desktop",
            "[Desktop Entry]\nType=Application\nName=Terminal program\nTerminal=true\nExec=/bin/true\n",
            0644);
        std::vector<std::string> texts(39);
        texts[5] = "application/x-vnd.trundo-in-terminal";
        session.WriteSettings(texts);
        session.Start(TRUNDO_BINARY, row.environment);
        auto output = [&] { return ReadFile(session.OutputPath()).value_or(""); };
        auto said = [&] { return output().find("trundo: " + row.line) != std::string::npos; };
        bool came = row.key ? session.TapUntil(row.key, said) : WaitUntil(said, 10s);
        EXPECT_TRUE(came) << "no line \"" << row.line << "\" in:\n" << output();
        EXPECT_EQ(output().find("disabled:"), std::string::npos) << output();
    }
}
