// Following the login session through logind, against our stand-in for it
// on a private system bus: the state the evdev keyboard reads changes with
// the session's Active and LockedHint, as their signals arrive.

#include "input/LoginSessionModule.h"
#include "input/SessionStatus.h"

#include <FakeLogin.h>
#include <Files.h>
#include <TempHome.h>
#include <Wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace testsupport;
using State = SessionStatus::State;

// Used in failure messages, so that they show a state's name and not a number.
const char* Name(State state)
{
    switch (state) {
    case State::Asking:
        return "Asking";
    case State::InFront:
        return "InFront";
    case State::Away:
        return "Away";
    case State::CannotAsk:
        return "CannotAsk";
    case State::CannotFollow:
        return "CannotFollow";
    }
    // Reached only by a value that is none of the enumerators. With no default case in the switch,
    // a compiler can warn when a new state is not handled.
    return "?";
}

// A watch on the bus at address, for the time of one test.
class Watch {
public:
    // The address must be in the environment before the watch starts, since that is how the test's
    // bus takes the place of the machine's own. The check is an EXPECT because GoogleTest's ASSERT
    // macros cannot be used in a constructor; the null test below then keeps a missing module from
    // being called.
    explicit Watch(const std::string& address)
    {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        m_calls = input::Logind();
        EXPECT_NE(m_calls, nullptr) << "the logind module did not load";
        if (m_calls)
            m_watch = m_calls->start(&m_status);
    }
    // Stops the watch before the members go away, since it was given a pointer to m_status. The
    // variable is removed last, so that it stays set while the watch runs.
    ~Watch()
    {
        if (m_watch)
            m_calls->stop(m_watch);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Whether the state becomes expected within a few seconds.
    testing::AssertionResult Becomes(State expected)
    {
        // The state changes some time after a call on the fake, so this looks repeatedly and
        // succeeds at the first match, giving up after five seconds.
        if (WaitUntil([&] { return m_status.Get() == expected; }, std::chrono::seconds(5)))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
            << "the session's state never became " << Name(expected) << "; it is " << Name(m_status.Get());
    }

private:
    SessionStatus m_status;
    const input::LogindCalls* m_calls = nullptr;
    // Stays null if the module did not load, which tells the destructor that there is nothing to
    // stop.
    input::LoginSessionWatch* m_watch = nullptr;
};

// Active and LockedHint are moved separately to show that keys count only with both right: the
// session must be active and unlocked. Undoing just one of two changes has to leave it Away.
TEST(LoginSessionWatchTest, FollowsTheSessionAsItComesAndGoes)
{
    TempHome home;
    FakeLogin login(home.Root());
    Watch watch(login.Address());
    ASSERT_TRUE(watch.Becomes(State::InFront));

    login.SetLocked(true);
    EXPECT_TRUE(watch.Becomes(State::Away)) << "a locked screen";
    login.SetActive(false);
    EXPECT_TRUE(watch.Becomes(State::Away));
    login.SetLocked(false);
    EXPECT_TRUE(watch.Becomes(State::Away)) << "unlocked, but another session in front";
    login.SetActive(true);
    EXPECT_TRUE(watch.Becomes(State::InFront));
    login.SetActive(false);
    EXPECT_TRUE(watch.Becomes(State::Away)) << "another session in front";
    login.SetActive(true);
    EXPECT_TRUE(watch.Becomes(State::InFront));
}

struct StartCase {
    const char* name;
    // Rows name only what differs from the fake's defaults; the empty braces of the first row
    // stand for a session in front.
    FakeSessionState session;
    const char* sessionId; // XDG_SESSION_ID, or nullptr
    State expected;
};

// Two rows differ only in the id: when the session cannot be found by process, "c7" leads to
// InFront, and no id leads to CannotFollow.
const StartCase g_startCases[] = {
    { "in front at start", {}, nullptr, State::InFront },
    { "locked at start", { .locked = true }, nullptr, State::Away },
    { "inactive at start", { .active = false }, nullptr, State::Away },
    { "found by the id it was started for", { .foundByProcess = false }, "c7", State::InFront },
    { "no session for this process and no id", { .foundByProcess = false }, nullptr, State::CannotFollow },
    { "a session of another user never counts", { .uid = 4242 }, nullptr, State::Away },
};

TEST(LoginSessionWatchTest, TakesTheStateAtStart)
{
    for (const StartCase& testCase : g_startCases) {
        SCOPED_TRACE(testCase.name);
        TempHome home;
        FakeLogin login(home.Root(), testCase.session);
        // Set or removed before the watch starts, in each round, so that an id from the session
        // running the tests cannot decide a row.
        if (testCase.sessionId)
            setenv("XDG_SESSION_ID", testCase.sessionId, 1);
        else
            unsetenv("XDG_SESSION_ID");
        Watch watch(login.Address());
        EXPECT_TRUE(watch.Becomes(testCase.expected));
        unsetenv("XDG_SESSION_ID");
    }
}

TEST(LoginSessionWatchTest, SaysOnceWhyItCannotAskWhenThereIsNoBus)
{
    TempHome home;
    // With a console number present, a different message would be expected, the one about this
    // session's console, as a later test shows.
    unsetenv("XDG_VTNR");
    testing::internal::CaptureStderr();
    {
        // The inner block ends the watch before the captured output is read, so the count of lines
        // also covers what is printed while it stops.
        Watch watch(DeadBusAddress(home.Root()));
        EXPECT_TRUE(watch.Becomes(State::CannotAsk));
    }
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("cannot ask logind"), std::string::npos) << output;
    EXPECT_NE(output.find("keys count whichever session is in front"), std::string::npos) << output;
    // Counts line ends: exactly one means the reason was given once and kept to a single line.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// The console in front now, by number, as the kernel shows it; -1 where it
// does not.
int ActiveConsoleNumber()
{
    std::string text = ReadFile("/sys/class/tty/tty0/active").value_or("");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with "tty". An unreadable file gives an empty text and ends here too.
    if (text.rfind("tty", 0) != 0)
        return -1;
    // Skips the three letters and stops at the first character that is not a digit: "tty3" and a
    // line end give 3.
    return std::atoi(text.c_str() + 3);
}

TEST(LoginSessionWatchTest, WithoutLogindKeysCountOnlyWhileTheSessionsConsoleIsInFront)
{
    int active = ActiveConsoleNumber();
    // Without the real number there is no way to form either case, so the test is skipped and not
    // failed.
    if (active < 0)
        GTEST_SKIP() << "this machine's kernel does not show which console is in front";
    struct Case {
        int sessionConsole;
        State expected;
    };
    // The console in front is the machine's own and is not changed; the session's number moves
    // instead. With tty2 in front, a session on tty2 is InFront and one on tty3 is Away.
    for (const Case& testCase : { Case { active, State::InFront }, Case { active + 1, State::Away } }) {
        SCOPED_TRACE("session on tty" + std::to_string(testCase.sessionConsole));
        TempHome home;
        setenv("XDG_VTNR", std::to_string(testCase.sessionConsole).c_str(), 1);
        testing::internal::CaptureStderr();
        {
            Watch watch(DeadBusAddress(home.Root()));
            EXPECT_TRUE(watch.Becomes(testCase.expected));
        }
        std::string output = testing::internal::GetCapturedStderr();
        // Comes before the output check so that the number does not stay set for later tests.
        unsetenv("XDG_VTNR");
        EXPECT_NE(output.find("keys count only while this session's console, tty"
                      + std::to_string(testCase.sessionConsole) + ", is in front"),
            std::string::npos)
            << output;
    }
}

TEST(LoginSessionWatchTest, CannotAskWhenLogindIsNotOnTheBus)
{
    TempHome home;
    FakeLogin login(home.Root());
    // The fake is stopped before the watch starts, so the watch never gets a first answer. That is
    // expected to end in CannotAsk, as with no bus at all.
    login.StopService();
    Watch watch(login.Address());
    EXPECT_TRUE(watch.Becomes(State::CannotAsk));
}

TEST(LoginSessionWatchTest, ALostBusEndsWhatWasKnown)
{
    TempHome home;
    // Held by pointer so that the fake can be destroyed in the middle of the test while the watch
    // is still running.
    auto login = std::make_unique<FakeLogin>(home.Root(), FakeSessionState { .locked = true });
    Watch watch(login->Address());
    // Waits for a known state first, since the point is that losing the bus replaces an answer
    // already received: CannotFollow here, not CannotAsk.
    ASSERT_TRUE(watch.Becomes(State::Away));
    login.reset();
    EXPECT_TRUE(watch.Becomes(State::CannotFollow));
}

// A logind that takes the question and never answers is no machine without
// logind: the keys stop counting, and the line says it did not answer.
TEST(LoginSessionWatchTest, ALogindThatNeverAnswersCountsNoKey)
{
    TempHome home;
    FakeLogin login(home.Root(), FakeSessionState { .answers = false });
    testing::internal::CaptureStderr();
    // Declared outside the block so that KeysCount can still be asked after the watch has stopped.
    SessionStatus status;
    {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", login.Address().c_str(), 1);
        const input::LogindCalls* calls = input::Logind();
        ASSERT_NE(calls, nullptr);
        input::LoginSessionWatch* watch = calls->start(&status);
        // Allows fifteen seconds, more than the five of Watch::Becomes, because the watch must
        // first give up waiting for an answer. That is why this test starts and stops the watch
        // itself.
        EXPECT_TRUE(WaitUntil([&] { return status.Get() == State::CannotFollow; }, std::chrono::seconds(15)))
            << "the state is " << Name(status.Get());
        calls->stop(watch);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(status.KeysCount());
    EXPECT_NE(output.find("did not answer"), std::string::npos) << output;
    // CannotFollow is also the state when no session is found, so the text has to tell the two
    // apart.
    EXPECT_EQ(output.find("knows no session"), std::string::npos) << output;
    EXPECT_NE(output.find("no key counts"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

}
