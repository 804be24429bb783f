/*
 * Exercises BApplication while its message loop runs in a second thread, and checks which hooks
 * are called, in what order and under which lock. LoopThread runs the loop and waits for its end
 * within a time limit. The application and window subclasses record what happens to them, and the
 * tests read those records through getters that copy under a mutex, or through atomics. A test
 * posts messages, polls until a record shows their effect, and has the loop end with
 * B_QUIT_REQUESTED. The last test runs no loop: it forks a child, because file size limits and
 * fatal signals act on a whole process.
 */
#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>

#include "TempHome.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kSignature = "application/x-vnd.appkit-test";
constexpr uint32 kBlock = FourCharCode("blok");
constexpr uint32 kStop = FourCharCode("stop");

// Runs an application's loop in a thread of its own, as main would in the
// main thread. A loop that does not end in time fails the test and ends the
// process: the test must not hang.
class LoopThread {
public:
    explicit LoopThread(BApplication& app)
    {
        // Started in the body, not in the initializer list: m_ended and m_loopThread are declared
        // after m_thread, and the new thread writes both, so they must be initialized first.
        m_thread = std::thread([this, &app] {
            m_loopThread = static_cast<thread_id>(gettid());
            app.Run();
            m_ended = true;
        });
    }
    // Declare a LoopThread after its application, so that it is destroyed first and the loop has
    // ended before the application goes. A test that leaves early without posting a quit waits
    // here for the full time limit, and then the process ends.
    ~LoopThread()
    {
        if (m_thread.joinable())
            Join("the application's loop never ended");
    }

    void Join(const char* failure)
    {
        // std::thread::join takes no timeout, so the flag is polled first and join is called only
        // once Run has returned.
        if (!testsupport::WaitUntil([this] { return m_ended.load(); }, 10s)) {
            ADD_FAILURE() << failure;
            // _Exit does not flush stdio buffers, so without this the failure message could be
            // lost.
            std::fflush(nullptr);
            std::_Exit(1);
        }
        m_thread.join();
    }
    bool Ended() const { return m_ended; }
    // Is -1 until the new thread has stored its id, which it does before Run; after any hook has
    // run in the loop, the value is set.
    thread_id Thread() const { return m_loopThread; }

private:
    std::thread m_thread;
    std::atomic<bool> m_ended = false;
    std::atomic<thread_id> m_loopThread = -1;
};

class PulseApp : public BApplication {
public:
    PulseApp()
        : BApplication(kSignature)
    {
    }

    // The thread and the lock state are taken inside the hook, because the test thread could not
    // find them out afterwards.
    void Pulse() override
    {
        std::lock_guard guard(m_mutex);
        m_pulses.push_back({ Clock::now(), static_cast<thread_id>(gettid()), IsLocked() });
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == kBlock) {
            // Sleeps without holding m_mutex, so the test thread can go on reading the records
            // while the loop is blocked.
            std::this_thread::sleep_for(1s);
            std::lock_guard guard(m_mutex);
            m_blockEnd = Clock::now();
        } else if (message->what == kStop) {
            // The rate is set to zero before the time is taken, so a pulse stamped later than
            // m_stopped was delivered after the rate change.
            SetPulseRate(0);
            std::lock_guard guard(m_mutex);
            m_stopped = Clock::now();
        } else {
            BApplication::MessageReceived(message);
        }
    }

    struct PulseRecord {
        Clock::time_point when;
        thread_id thread;
        bool locked;
    };
    // Returns a copy, so the caller can walk through it while the loop thread keeps appending.
    std::vector<PulseRecord> Pulses()
    {
        std::lock_guard guard(m_mutex);
        return m_pulses;
    }
    std::optional<Clock::time_point> BlockEnd()
    {
        std::lock_guard guard(m_mutex);
        return m_blockEnd;
    }
    std::optional<Clock::time_point> Stopped()
    {
        std::lock_guard guard(m_mutex);
        return m_stopped;
    }

private:
    std::mutex m_mutex;
    std::vector<PulseRecord> m_pulses;
    std::optional<Clock::time_point> m_blockEnd;
    std::optional<Clock::time_point> m_stopped;
};

// Both ends are inclusive: a pulse stamped exactly at from or to is counted.
size_t CountBetween(
    const std::vector<PulseApp::PulseRecord>& pulses, Clock::time_point from, Clock::time_point to)
{
    return static_cast<size_t>(std::count_if(pulses.begin(), pulses.end(),
        [&](const PulseApp::PulseRecord& pulse) { return pulse.when >= from && pulse.when <= to; }));
}

TEST(Application, PulsesArriveAtTheSetRateInTheLoopThreadUnderTheLockAndStopAtZero)
{
    testsupport::TempHome home;
    PulseApp app;
    app.SetPulseRate(50000);
    EXPECT_EQ(app.PulseRate(), 50000);
    LoopThread loop(app);

    // Fifteen pulses give at least fourteen gaps, so the median below is never taken from an empty
    // list.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Pulses().size() >= 15; }))
        << "fifteen pulses at 50 ms never arrived";
    std::vector<PulseApp::PulseRecord> pulses = app.Pulses();
    std::vector<long> gaps;
    for (size_t i = 1; i < pulses.size(); ++i)
        gaps.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(pulses[i].when - pulses[i - 1].when)
                .count());
    std::sort(gaps.begin(), gaps.end());
    // The median is used so that a few late wake-ups do not fail the test. With 14 gaps this is
    // index 7, the eighth smallest; gaps of 50, 50 and 400 ms would give 50.
    long median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 40);
    EXPECT_LE(median, 90);
    for (const auto& pulse : pulses) {
        EXPECT_EQ(pulse.thread, loop.Thread());
        EXPECT_TRUE(pulse.locked);
    }

    app.PostMessage(kStop);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Stopped().has_value(); })) << "the stop never ran";
    // Six periods at the old rate of 50 ms, long enough for a timer that kept running to show up
    // in the count.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CountBetween(app.Pulses(), *app.Stopped(), Clock::now()), 0u) << "pulses went on at rate 0";

    app.PostMessage(B_QUIT_REQUESTED);
    loop.Join("B_QUIT_REQUESTED never ended the loop");
}

TEST(Application, ALongHandlerLeavesOnePulseBehindNotOneForEveryPeriodItBlocked)
{
    testsupport::TempHome home;
    PulseApp app;
    app.SetPulseRate(100000);
    LoopThread loop(app);
    // Two pulses prove that the timer is running before the loop gets blocked.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Pulses().size() >= 2; })) << "pulses never started";

    app.PostMessage(kBlock); // blocks the loop for one second: ten periods
    ASSERT_TRUE(testsupport::WaitUntil([&] { return app.BlockEnd().has_value(); }))
        << "the block never ended";
    Clock::time_point end = *app.BlockEnd();
    // The pulses are copied only after this sleep, so the 450 ms window counted below lies wholly
    // in the past.
    std::this_thread::sleep_for(450ms);
    std::vector<PulseApp::PulseRecord> pulses = app.Pulses();

    // Right after the block: the one pulse that was due, not a pile of ten.
    EXPECT_LE(CountBetween(pulses, end, end + 60ms), 2u);
    // And then the usual rate again.
    size_t after = CountBetween(pulses, end, end + 450ms);
    // At 100 ms a window of 450 ms holds about four regular pulses plus the one that was due, so
    // about five. A pile of ten would exceed the upper bound, and a timer that died after the
    // block would miss the lower one.
    EXPECT_GE(after, 2u);
    EXPECT_LE(after, 6u);

    app.PostMessage(B_QUIT_REQUESTED);
}

// Records the hooks the platform calls, in order.
class HookApp : public BApplication {
public:
    HookApp()
        : BApplication(kSignature)
    {
    }

    // All hooks write to one list, so the order between different hooks can be compared and not
    // just the calls to each.
    void ReadyToRun() override { Note("ready"); }
    void AboutRequested() override { Note("about"); }
    void AppActivated(bool active) override { Note(active ? "activated" : "deactivated"); }
    void ArgvReceived(int32 argc, char** argv) override
    {
        std::string line = "argv";
        for (int32 i = 0; i < argc; ++i)
            line += std::string(" ") + argv[i];
        Note(line);
    }
    void RefsReceived(BMessage* message) override
    {
        entry_ref ref;
        message->FindRef("refs", &ref);
        Note("refs " + ref.path);
    }
    // Here kBlock does not block: it only leaves the mark "own", which shows that the loop still
    // delivers the application's own messages.
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kBlock)
            Note("own");
        else
            BApplication::MessageReceived(message);
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }

private:
    void Note(const std::string& call)
    {
        std::lock_guard guard(m_mutex);
        m_calls.push_back(call);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

TEST(Application, EachPlatformMessageReachesItsHookAndReadyToRunComesFirst)
{
    testsupport::TempHome home;
    HookApp app;
    EXPECT_EQ(be_app, &app);
    EXPECT_STREQ(app.Signature(), kSignature);

    // Posted before Run, as the program's constructor posts "conf".
    app.PostMessage(kBlock);
    app.PostMessage(B_ABOUT_REQUESTED);
    BMessage refs(B_REFS_RECEIVED);
    entry_ref ref("/tmp/some file");
    refs.AddRef("refs", &ref);
    app.PostMessage(&refs);
    BMessage argv(B_ARGV_RECEIVED);
    argv.AddString("argv", "prog");
    argv.AddString("argv", "-x");
    app.PostMessage(&argv);
    BMessage activated(B_APP_ACTIVATED);
    activated.AddBool("active", false);
    app.PostMessage(&activated);
    app.PostMessage(FourCharCode("none")); // nobody handles it: dropped
    // Posted last, so the messages queued before it are handled before the loop ends, and the list
    // is complete after Join.
    app.PostMessage(B_QUIT_REQUESTED);

    LoopThread loop(app);
    loop.Join("B_QUIT_REQUESTED never ended the loop");
    // "ready" comes first although the other messages were queued before the loop started; the
    // rest follow in posting order. The unknown message and the quit leave no entry.
    std::vector<std::string> expected { "ready", "own", "about", "refs /tmp/some file", "argv prog -x",
        "deactivated" };
    EXPECT_EQ(app.Calls(), expected);
    // The application lives on this test's stack and outlasts its loop, so it can still be called
    // after Run has returned.
    EXPECT_EQ(app.PostMessage(kBlock), B_BAD_PORT_ID) << "a quit application still took messages";
    EXPECT_FALSE(app.Lock()) << "a quit application could still be locked";
}

// A window's stand-in: a looper of its own that registers with the
// application, and whose command takes the application's lock, as the
// configuration window's commit does.
class WindowLike : public BLooper {
public:
    // The flags belong to the test, because the window is destroyed during the quit and they are
    // read after that.
    WindowLike(std::atomic<bool>& locking, std::atomic<bool>& committed, std::atomic<bool>& destroyed)
        : BLooper("window")
        , m_locking(locking)
        , m_committed(committed)
        , m_destroyed(destroyed)
    {
        be_app->AddWindow(this);
    }
    ~WindowLike() override
    {
        be_app->RemoveWindow(this);
        m_destroyed = true;
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what != kBlock)
            return;
        // Set before Lock, not after: the application is inside QuitRequested, waiting for this
        // flag, and the window may not get the lock until that wait is over.
        m_locking = true;
        if (be_app->Lock()) {
            m_committed = true;
            be_app->Unlock();
        }
    }

private:
    std::atomic<bool>& m_locking;
    std::atomic<bool>& m_committed;
    std::atomic<bool>& m_destroyed;
};

// Makes sure the window is already waiting for the application's lock when
// the default QuitRequested starts to wait for the window.
class QuittingApp : public BApplication {
public:
    QuittingApp(std::atomic<bool>& locking)
        : BApplication(kSignature)
        , m_locking(locking)
    {
    }
    // Must be set before a quit is posted, since QuitRequested uses it unchecked.
    BLooper* window = nullptr;

    bool QuitRequested() override
    {
        window->PostMessage(kBlock);
        if (!testsupport::WaitUntil([this] { return m_locking.load(); }))
            return false;
        // The flag is raised just before the window calls Lock; the pause gives it time to be
        // really waiting there.
        std::this_thread::sleep_for(100ms);
        return BApplication::QuitRequested();
    }

private:
    std::atomic<bool>& m_locking;
};

TEST(Application, QuitClosesAWindowThatIsWaitingForTheApplicationsLock)
{
    testsupport::TempHome home;
    std::atomic<bool> locking = false, committed = false, destroyed = false;
    QuittingApp app(locking);
    // Not deleted by the test: closing the window destroys it, which the destroyed flag confirms.
    auto* window = new WindowLike(locking, committed, destroyed);
    window->Run();
    app.window = window;
    EXPECT_EQ(app.CountWindows(), 1);
    EXPECT_EQ(app.WindowAt(0), window);
    EXPECT_EQ(app.WindowAt(1), nullptr);

    LoopThread loop(app);
    app.PostMessage(B_QUIT_REQUESTED);
    // The application waits for the window to close while the window waits for the application's
    // lock. Both can finish only if the lock is let go during that wait, which committed then
    // proves.
    loop.Join("the application and a window waiting for its lock deadlocked on quit");
    EXPECT_TRUE(committed) << "the window never got the application's lock";
    EXPECT_TRUE(destroyed) << "the window was not closed";
    EXPECT_EQ(app.CountWindows(), 0);
}

// A window whose QuitRequested refuses until it is told otherwise.
class StubbornWindow : public BLooper {
public:
    explicit StubbornWindow(std::atomic<bool>& agree)
        : BLooper("stubborn")
        , m_agree(agree)
    {
        be_app->AddWindow(this);
    }
    ~StubbornWindow() override { be_app->RemoveWindow(this); }
    bool QuitRequested() override { return m_agree; }

private:
    std::atomic<bool>& m_agree;
};

TEST(Application, AWindowThatRefusesToCloseKeepsTheApplicationRunningWithoutAHang)
{
    testsupport::TempHome home;
    std::atomic<bool> agree = false;
    HookApp app;
    auto* window = new StubbornWindow(agree);
    window->Run();
    LoopThread loop(app);

    app.PostMessage(B_QUIT_REQUESTED);
    app.PostMessage(kBlock); // handled once the quit has been given up
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            // Each poll takes a fresh copy of the calls, since the loop thread may have added to
            // them.
            std::vector<std::string> calls = app.Calls();
            return std::find(calls.begin(), calls.end(), "own") != calls.end();
        },
        15s))
        << "the application stopped handling messages after a window refused to close";
    EXPECT_FALSE(loop.Ended());
    EXPECT_EQ(app.CountWindows(), 1);

    // Must come before the second quit is posted, or the window could refuse again.
    agree = true;
    app.PostMessage(B_QUIT_REQUESTED);
    loop.Join("the application never quit once the window agreed");
    EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, ABrokenPipeOrAFileSizeLimitMakesTheWriteFailWithoutEndingTheProgram)
{
    testsupport::TempHome home;
    std::string file = home.Root() + "/big";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Constructed for its effect on the process: by default SIGPIPE and SIGXFSZ would end the
        // child at the writes below.
        BApplication app(kSignature);
        int pipes[2];
        if (pipe(pipes) != 0)
            _exit(10);
        // With the only read end closed, the next write to the pipe has no reader and must fail
        // with EPIPE.
        close(pipes[0]);
        if (write(pipes[1], "x", 1) != -1 || errno != EPIPE)
            _exit(11);
        rlimit limit { 1024, 1024 };
        setrlimit(RLIMIT_FSIZE, &limit);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
        std::vector<char> bytes(4096, 'x');
        // Of 4096 bytes only 1024 fit under the limit, so the first write is cut short; the second
        // starts at the limit and fails with EFBIG.
        if (write(fd, bytes.data(), bytes.size()) != 1024) // up to the limit
            _exit(12);
        if (write(fd, bytes.data(), bytes.size()) != -1 || errno != EFBIG)
            _exit(13);
        // Leaves through _exit, so the child neither runs the test program's exit handlers nor
        // flushes output buffers copied by fork.
        _exit(0);
    }
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs, so a hanging child is noticed and
    // killed instead of blocking the test.
    bool ended = testsupport::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child writing past its limits never ended";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "a signal ended the program: " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no pipe, 11: broken pipe write, 12/13: file size limit";
}

}
