// sway's bindings as the binder sets them, against a stand-in for sway's
// IPC on two socket pairs: the commands it sends, the keys it leaves to the
// user's config, what it does on a config reload, and that a sway which
// does not answer costs a bounded wait.

#include "input/SwayBinder.h"
#include "input/SwayIpc.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Answers get_config with its config and each command list with success,
// or with an error for a command that holds a refused text; records the
// commands, and each get_config as "get_config". Silent: answers nothing.
class StandInSway {
public:
    // With No, requests are still read and recorded, but no reply is written.
    enum class Answers { Yes, No };

    explicit StandInSway(std::string config, Answers answers = Answers::Yes)
        : m_answers(answers)
        , m_config(std::move(config))
    {
        // In each pair, end 0 goes to the binder and end 1 stays here. Commands and events have
        // separate connections, so an event never lands among the replies.
        int commands[2];
        int events[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, commands) != 0
            || socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, events) != 0)
            ADD_FAILURE() << "socketpair failed";
        m_commandFd = commands[1];
        m_eventFd = events[1];
        m_binderSide = { commands[0], events[0] };
        // Started last, because Serve reads m_commandFd from its first round.
        m_thread = std::thread([this] { Serve(); });
    }

    // The thread is joined before the descriptors are closed, so Serve never polls a closed one.
    // Serve notices m_stop within about one 20 ms poll. Closing these ends is what the binder sees
    // as sway going away.
    ~StandInSway()
    {
        m_stop = true;
        m_thread.join();
        close(m_commandFd);
        close(m_eventFd);
    }

    std::unique_ptr<SwayBinder> MakeBinder()
    {
        return std::make_unique<SwayBinder>(
            std::make_unique<SwayIpc>(m_binderSide.first), std::make_unique<SwayIpc>(m_binderSide.second));
    }

    // Takes effect at the next get_config. The lock is needed because Answer reads the config on
    // the serving thread.
    void SetConfig(std::string config)
    {
        std::lock_guard guard(m_mutex);
        m_config = std::move(config);
    }
    // Takes no lock, unlike SetConfig, so call it before the binder sends its first command.
    void Refuse(std::string text) { m_refused = std::move(text); }

    // Writes from the test's own thread. Serve uses only the command socket, so the two never
    // write to the same one.
    void SendEvent(uint32 type, const std::string& payload)
    {
        std::string bytes = SwayIpc::Frame(type, payload);
        ASSERT_EQ(write(m_eventFd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Returns a copy and leaves the log whole, so a test can poll it and still check the full
    // sequence afterwards.
    std::vector<std::string> Commands()
    {
        std::lock_guard guard(m_mutex);
        return m_commands;
    }
    // Empties the log as it returns it, so the next check sees only the commands sent since.
    std::vector<std::string> TakeCommands()
    {
        std::lock_guard guard(m_mutex);
        return std::exchange(m_commands, {});
    }

private:
    void Serve()
    {
        std::string received;
        while (!m_stop) {
            pollfd readable { m_commandFd, POLLIN, 0 };
            // The short timeout lets the loop look at m_stop even when no command arrives.
            if (poll(&readable, 1, 20) <= 0)
                continue;
            char chunk[4096];
            ssize_t got = read(m_commandFd, chunk, sizeof chunk);
            if (got <= 0)
                continue;
            // A read may end in the middle of a message or bring several. Unframe takes whole
            // messages off the front, and the rest waits here for the next read.
            received.append(chunk, size_t(got));
            bool malformed;
            while (auto message = SwayIpc::Unframe(&received, &malformed))
                Answer(*message);
        }
    }

    void Answer(const SwayIpc::Message& message)
    {
        std::string reply;
        {
            // Held while the request is recorded and the reply is built, and released before the
            // write.
            std::lock_guard guard(m_mutex);
            if (message.type == SwayIpc::kGetConfig) {
                m_commands.push_back("get_config");
                std::string escaped;
                // Only newlines and double quotes are escaped for JSON, so a test's config must
                // hold no backslash, tab or other control character.
                for (char c : m_config)
                    escaped += c == '\n' ? std::string("\\n")
                        : c == '"'       ? std::string("\\\"")
                                         : std::string(1, c);
                reply = "{ \"config\": \"" + escaped + "\" }";
            } else {
                // Recorded before the outcome is decided, so refused and unanswered commands show
                // in the log too.
                m_commands.push_back(message.payload);
                // An empty text would be found in every command, hence the first check. The match
                // is by substring: refusing "Shift+F3" spares plain "F3", but refusing "F3" would
                // also hit "Shift+F3".
                bool refused = !m_refused.empty() && message.payload.find(m_refused) != std::string::npos;
                reply = refused ? R"([ { "success": false, "error": "Unknown key 'F99'" } ])"
                                : R"([ { "success": true } ])";
            }
        }
        if (m_answers == Answers::No)
            return;
        std::string bytes = SwayIpc::Frame(message.type, reply);
        ASSERT_EQ(write(m_commandFd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    const Answers m_answers;
    // Guards m_config and m_commands, which the test's thread and the serving thread share.
    std::mutex m_mutex;
    std::string m_config;
    std::string m_refused;
    std::vector<std::string> m_commands;
    int m_commandFd = -1;
    int m_eventFd = -1;
    std::pair<int, int> m_binderSide;
    // Atomic because the destructor sets it while Serve reads it without the mutex.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

std::vector<DesktopShortcut> Shortcuts(std::initializer_list<const char*> keys)
{
    std::vector<DesktopShortcut> shortcuts;
    for (const char* key : keys)
        shortcuts.push_back({ key, std::string("/bin/trundo --press ") + key });
    return shortcuts;
}

// The command Bind should send for a key made by Shortcuts. The two must name the same program
// line, which holds nothing that needs quoting or doubling.
std::string Bindsym(const char* key)
{
    return std::string("bindsym --no-repeat ") + key + " exec /bin/trundo --press " + key;
}

const std::string kReload = R"({ "change": "reload", "old": null, "current": null })";

}

TEST(SwayBinder, BindsEachKeyOnceAndLeavesThoseOfTheUsersConfigToIt)
{
    StandInSway sway("set $hyper Shift\nbindsym $hyper+F5 exec foot\n");
    std::unique_ptr<SwayBinder> binder = sway.MakeBinder();

    std::vector<std::string> lines = binder->Bind(Shortcuts({ "F3", "Shift+F5", "Ctrl+F3" }));
    // The config is read once, before any binding. $hyper+F5 there resolves to Shift+F5, so no
    // command is sent for that key and only a line reports it.
    EXPECT_EQ(
        sway.Commands(), (std::vector<std::string> { "get_config", Bindsym("F3"), Bindsym("Ctrl+F3") }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Shift+F5 is not bound: sway's config binds it already, so it is left to that");
}

TEST(SwayBinder, ABindingAgainRemovesTheKeysNoLongerBoundAndRemoveAllTheRest)
{
    StandInSway sway("");
    std::unique_ptr<SwayBinder> binder = sway.MakeBinder();
    binder->Bind(Shortcuts({ "F3", "Shift+F3", "Shift+Ctrl+F3" }));
    sway.TakeCommands();

    EXPECT_TRUE(binder->Bind(Shortcuts({ "F3" })).empty());
    // Dropped keys are unbound before the wanted ones are bound, and F3, still wanted, is bound
    // again without being unbound.
    EXPECT_EQ(sway.TakeCommands(),
        (std::vector<std::string> { "get_config", "unbindsym --no-repeat Shift+F3",
            "unbindsym --no-repeat Shift+Ctrl+F3", Bindsym("F3") }));

    binder->RemoveAll();
    EXPECT_EQ(sway.TakeCommands(), (std::vector<std::string> { "get_config", "unbindsym --no-repeat F3" }));
    binder->RemoveAll();
    EXPECT_EQ(sway.TakeCommands(), (std::vector<std::string> { "get_config" }))
        << "nothing of Trundo's is left to remove";
}

TEST(SwayBinder, AReloadBindsTheKeysAgainSaveThoseTheNewConfigTook)
{
    StandInSway sway("");
    std::unique_ptr<SwayBinder> binder = sway.MakeBinder();
    binder->Bind(Shortcuts({ "F3", "F4" }));
    sway.TakeCommands();
    // Looks at a copy of the log, so waiting doesn't use up the commands checked below.
    auto logHas = [&sway](const std::string& command) {
        std::vector<std::string> log = sway.Commands();
        return std::find(log.begin(), log.end(), command) != log.end();
    };

    // A workspace event that is no reload changes nothing: the second
    // reload, whose config takes the other key, is the barrier that shows it.
    sway.SetConfig("bindsym F4 exec foot\n");
    sway.SendEvent(SwayIpc::kWorkspaceEvent, R"({ "change": "focus" })");
    sway.SendEvent(SwayIpc::kWorkspaceEvent, kReload);
    // The wait must end before the config changes again, or the first reload could be answered
    // with the second config.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return logHas(Bindsym("F3")); }, 5s))
        << "the reload bound nothing again";
    sway.SetConfig("bindsym F3 exec foot\n");
    sway.SendEvent(SwayIpc::kWorkspaceEvent, kReload);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return logHas(Bindsym("F4")); }, 5s))
        << "the second reload bound nothing";
    // Two get_config entries for three events show that the focus event did not even make the
    // binder read the config.
    EXPECT_EQ(sway.TakeCommands(),
        (std::vector<std::string> { "get_config", Bindsym("F3"), "get_config", Bindsym("F4") }))
        << "each reload binds again the keys its config left, and nothing else does";

    // The reload dropped Trundo's F3 in sway: only F4 is left to remove.
    binder->RemoveAll();
    EXPECT_EQ(sway.TakeCommands(), (std::vector<std::string> { "get_config", "unbindsym --no-repeat F4" }));
}

TEST(SwayBinder, AKeySwayRefusesIsToldWithSwaysReason)
{
    StandInSway sway("");
    sway.Refuse("Shift+F3");
    std::unique_ptr<SwayBinder> binder = sway.MakeBinder();
    std::vector<std::string> lines = binder->Bind(Shortcuts({ "F3", "Shift+F3" }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Shift+F3 is not bound: Unknown key 'F99'");
    binder->RemoveAll();
    // Removal should touch only F3, because a refused binding isn't counted as the binder's own.
    EXPECT_EQ(sway.Commands().back(), "unbindsym --no-repeat F3") << "the refused key was never Trundo's";
}

TEST(SwayBinder, ASwayThatDoesNotAnswerCostsOneDeadlineAndEveryKeyIsTold)
{
    StandInSway sway("", StandInSway::Answers::No);
    std::unique_ptr<SwayBinder> binder = sway.MakeBinder();
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines = binder->Bind(Shortcuts({ "F3", "F4", "F5" }));
    auto took = std::chrono::steady_clock::now() - start;
    // If each of the three keys waited out its own timeout, this would take at least three of
    // them. The failed config read alone uses up the wait, and the keys are then reported without
    // being tried.
    EXPECT_LT(took, 2 * SwayBinder::kReplyTimeout) << "the keys after the first timeout waited again";
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_NE(line.find("is not bound: sway's config could not be read: it did not answer within"),
            std::string::npos)
            << line;
}

TEST(SwayBinder, TheEventThreadEndsWhenSwayGoesAway)
{
    // Held by pointer so that it can be destroyed before the binder, the reverse of the other
    // tests.
    auto sway = std::make_unique<StandInSway>("");
    std::unique_ptr<SwayBinder> binder = sway->MakeBinder();
    sway->SendEvent(SwayIpc::kShutdownEvent, R"({ "change": "exit" })");
    sway.reset();
    // The destructor joins the thread, which must have ended or must end on
    // its stop: a hang here fails the test by its timeout.
    binder.reset();
}
