// Calls that may wait on another process: how long their caller waits, what
// it is told, and the line a call that ends in the background prints.

#include "desktop/BoundedCall.h"

#include <LaunchReport.h>

#include <Files.h>
#include <TempHome.h>
#include <Wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// What a test lets a call do: the call waits (at most a minute) until the
// test opens the gate.
class Gate {
public:
    // The gate stays open once opened, so a call that comes to Pass later goes straight through,
    // and one Open frees every call waiting on it.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a gate opened before the wait began as well as wakeups without
        // cause. The time limit lets a background thread end even if its test never opens the
        // gate.
        m_opened.wait_for(lock, 60s, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Sends this process's stderr to a file for the test's lifetime.
class StderrCapture {
public:
    explicit StderrCapture(std::string path)
        : m_path(std::move(path))
    {
        // What is still buffered belongs to the old stderr, so it has to leave before the
        // descriptor changes.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Replacing the descriptor itself also catches what other threads print and what is
        // written without stdio. Descriptor 2 then keeps the file open, so the extra one can be
        // closed.
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrCapture()
    {
        // The order mirrors the constructor: buffered text goes to the file first, and then the
        // saved descriptor takes its place back.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    // Reads the file afresh each time, so a test can poll it while the capture is still on. A file
    // that cannot be read counts as empty text.
    std::string Text() const { return testsupport::ReadFile(m_path).value_or(""); }

private:
    std::string m_path;
    int m_saved = -1;
};

// The tests here all wait for this before they end, since a call left over would take up one of
// the next test's places and could print into its capture.
bool NoneWaiting()
{
    return testsupport::WaitUntil([] { return desktop::CallsWaiting() == 0; }, 10s);
}

}

TEST(BoundedCall, ACallThatEndsInTimeGivesItsOwnResult)
{
    struct Row {
        status_t status;
        const char* reason;
    };
    for (Row row : { Row { B_OK, "" }, Row { B_LAUNCH_FAILED, "the program is missing" } }) {
        SCOPED_TRACE(row.reason);
        status_t status = desktop::RunBounded([row] {
            return desktop::CallResult { row.status, row.reason };
        });
        EXPECT_EQ(status, row.status);
        // The reason must match the latest call: empty after the success, and the call's own text
        // after the failure.
        EXPECT_STREQ(last_launch_error(), row.reason);
    }
    EXPECT_TRUE(NoneWaiting());
}

TEST(BoundedCall, ACallStillWaitingGoesOnInTheBackgroundAndReportsItsFailureOnce)
{
    testsupport::TempHome home;
    StderrCapture capture(home.Root() + "/stderr");
    // The call may outlive RunBounded and even the test body, so it shares ownership of the gate
    // and the counter instead of holding references to locals.
    auto gate = std::make_shared<Gate>();
    auto ran = std::make_shared<std::atomic<int>>(0);
    set_launch_label("F4 \"slow\"");
    status_t status = desktop::RunBounded([gate, ran] {
        gate->Pass();
        ++*ran;
        return desktop::CallResult { B_LAUNCH_FAILED, "the desktop refused it" };
    });
    // The call could not have ended: its gate was shut.
    EXPECT_EQ(status, B_OK) << "a call still under way was not handed to the background";
    // B_OK here means "handed to the background", not "worked", so there is no reason to report
    // yet.
    EXPECT_STREQ(last_launch_error(), "");
    EXPECT_EQ(desktop::CallsWaiting(), 1);

    gate->Open();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return capture.Text() != ""; }, 5s))
        << "the late failure said nothing";
    EXPECT_TRUE(NoneWaiting());
    // The wait above ends at the first text. This pause gives a second, unwanted line time to
    // appear before the whole text is compared.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(capture.Text(),
        std::string(program_invocation_short_name) + ": F4 \"slow\": the desktop refused it\n");
    EXPECT_EQ(*ran, 1);
    set_launch_label("");
}

TEST(BoundedCall, ACallPastItsDeadlineMayStillStartAndItsLateSuccessIsToldOnce)
{
    testsupport::TempHome home;
    StderrCapture capture(home.Root() + "/stderr");
    auto gate = std::make_shared<Gate>();
    set_launch_label("F4 \"stuck\"");
    // This gate stays shut until the deadline line has been seen, so the call is told of twice:
    // once as overdue and once as started.
    EXPECT_EQ(desktop::RunBounded([gate] {
        gate->Pass();
        return desktop::CallResult { B_OK, "" };
    }),
        B_OK);
    std::string line
        = std::string(program_invocation_short_name) + ": F4 \"stuck\": no answer within 5 seconds";
    // The line must stand at the very start, so nothing may have been printed before the deadline.
    // Ten seconds leave room for the five that the deadline takes.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return capture.Text().find(line) == 0; }, 10s))
        << "the deadline passed without a line: " << capture.Text();
    EXPECT_NE(capture.Text().find("; it may still start\n"), std::string::npos) << capture.Text();
    gate->Open();
    std::string late = std::string(program_invocation_short_name) + ": F4 \"stuck\": started after all, ";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return capture.Text().find(late) != std::string::npos; }))
        << "the late start was not told: " << capture.Text();
    EXPECT_TRUE(NoneWaiting());
    std::string text = capture.Text();
    // Two line ends stand for the deadline line and the late start; a third would mean that one of
    // them was told again.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    set_launch_label("");
}

TEST(BoundedCall, OnlyAFewCallsWaitAtOnceAndAFurtherOneFailsAtOnce)
{
    testsupport::TempHome home;
    StderrCapture capture(home.Root() + "/stderr");
    auto gate = std::make_shared<Gate>();
    // Fills every place with a call that cannot end. They share one gate, so a single Open lets
    // them all go.
    for (int call = 0; call < desktop::kMostWaiting; ++call) {
        EXPECT_EQ(desktop::RunBounded([gate] {
            gate->Pass();
            return desktop::CallResult { B_OK, "" };
        }),
            B_OK);
    }
    // Shows whether the refused call's body ran, which the status alone would not tell.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(desktop::RunBounded([ran] {
        *ran = true;
        return desktop::CallResult { B_OK, "" };
    }),
        B_BUSY);
    EXPECT_NE(std::string(last_launch_error()).find("still wait"), std::string::npos) << last_launch_error();
    EXPECT_FALSE(*ran) << "the refused call ran all the same";

    gate->Open();
    // A place becomes free when its call ends, not when the gate opens, so the next call has to
    // wait for this.
    EXPECT_TRUE(NoneWaiting());
    EXPECT_EQ(desktop::RunBounded([] {
        return desktop::CallResult { B_OK, "" };
    }),
        B_OK)
        << "calls were refused after the waiting ones had ended";
    // A late success is told only after a deadline line, as in the test before; these calls ended
    // without one, so they stay silent.
    EXPECT_EQ(capture.Text(), "") << "calls that worked late printed something";
}
