#include <Application.h>

#include <AppDefs.h>

#include "CurrentApplication.h"
#include "QuitSignals.h"
#include "RosterFolder.h"
#include "RosterRegistration.h"
#include "StartOutcome.h"
#include "base/Signature.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

BApplication* be_app = nullptr;

struct BApplication::WindowList {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<BLooper*> windows;
};

namespace {

// Guards every change of be_app; see CurrentApplication.h.
std::mutex g_currentApplicationMutex;

bigtime_t SteadyNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// A window that does not close within this time is taken to have refused.
constexpr auto kWindowCloseWait = std::chrono::seconds(5);

void IgnoreSignal(int number)
{
    struct sigaction action { };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

}

BApplication::BApplication(const char* signature)
    : BLooper(signature)
    , m_signature(signature ? signature : "")
    , m_windows(std::make_unique<WindowList>())
{
    // A file-size limit must make a write fail, not end the program; so
    // must a peer that closes its end of a socket.
    IgnoreSignal(SIGXFSZ);
    IgnoreSignal(SIGPIPE);

    {
        std::lock_guard guard(g_currentApplicationMutex);
        be_app = this;
    }
    // A signal quits as "Quit" does, whatever holds the loop: the windows
    // are asked first, so that an alert blocking the loop in Go ends. It is
    // watched before the socket is bound, so that a signal that comes
    // before the loop runs still leaves nothing behind: the quit waits in
    // the queue.
    m_quitSignals = std::make_unique<QuitSignals>([this] {
        {
            std::lock_guard guard(m_windows->mutex);
            for (BLooper* window : m_windows->windows)
                window->PostMessage(B_QUIT_REQUESTED);
        }
        PostMessage(B_QUIT_REQUESTED);
    });
    if (is_valid_mime_type(signature)) {
        m_registration = RosterRegistration::Register(m_signature, this);
        // Running unregistered would make a second copy beside the one
        // that is registered, and each would launch every hotkey.
        m_refused = !m_registration;
        if (m_refused)
            appkit::MarkStartFailed();
    } else
        base::ReportOnce(
            "application: \"" + m_signature + "\" is not a valid signature; it is not registered");
}

BApplication::~BApplication()
{
    // Stops the listener and the signal watcher first: both post to this
    // object.
    m_registration.reset();
    m_quitSignals.reset();
    std::lock_guard guard(g_currentApplicationMutex);
    if (be_app == this)
        be_app = nullptr;
}

bool appkit::PostToApplication(uint32 what)
{
    std::lock_guard guard(g_currentApplicationMutex);
    return be_app && be_app->PostMessage(what) == B_OK;
}

thread_id BApplication::Run()
{
    if (m_refused)
        return B_ERROR;
    BMessage ready(B_READY_TO_RUN);
    PostFirst(&ready);
    Loop();
    LoopEnded();
    return Thread();
}

void BApplication::Quit()
{
    RequestLoopEnd();
}

bool BApplication::QuitRequested()
{
    {
        std::lock_guard guard(m_windows->mutex);
        // Posting under the registry's mutex: a window unregisters before it
        // is destroyed, so every pointer here is alive.
        for (BLooper* window : m_windows->windows)
            window->PostMessage(B_QUIT_REQUESTED);
    }
    // Lock order is window, then application: a window that is waiting for
    // this lock must get it to finish, so the wait holds none of it.
    int32 depth = ReleaseLockFully();
    bool closed;
    {
        std::unique_lock guard(m_windows->mutex);
        closed = m_windows->changed.wait_for(
            guard, kWindowCloseWait, [this] { return m_windows->windows.empty(); });
    }
    RestoreLock(depth);
    return closed;
}

void BApplication::CloseWindows()
{
    std::unique_lock guard(m_windows->mutex);
    if (m_windows->windows.empty())
        return;
    for (BLooper* window : m_windows->windows)
        window->PostMessage(B_QUIT_REQUESTED);
    m_windows->changed.wait_for(guard, kWindowCloseWait, [this] { return m_windows->windows.empty(); });
}

void BApplication::LoopEnded()
{
    // The application's quit also closes the windows it still has (a Quit
    // that did not go through QuitRequested). The application is not
    // deleted: main does that.
    CloseWindows();
}

void BApplication::MessageReceived(BMessage* message)
{
    if (message->what == B_ABOUT_REQUESTED) {
        AboutRequested();
        return;
    }
    BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (handler && handler != this) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    switch (message->what) {
    case B_READY_TO_RUN:
        ReadyToRun();
        break;
    case B_PULSE:
        Pulse();
        break;
    case B_REFS_RECEIVED:
        RefsReceived(message);
        break;
    case B_APP_ACTIVATED: {
        bool active = true;
        message->FindBool("active", &active);
        AppActivated(active);
        break;
    }
    case B_ARGV_RECEIVED: {
        std::vector<std::string> arguments;
        const char* argument = nullptr;
        for (int32 index = 0; message->FindString("argv", index, &argument) == B_OK; ++index)
            arguments.emplace_back(argument);
        std::vector<char*> argv;
        for (std::string& text : arguments)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        ArgvReceived(static_cast<int32>(arguments.size()), argv.data());
        break;
    }
    default:
        BLooper::DispatchMessage(message, this);
        break;
    }
}

void BApplication::Pulse() { }

void BApplication::ReadyToRun() { }

void BApplication::ArgvReceived(int32, char**) { }

void BApplication::AppActivated(bool) { }

void BApplication::RefsReceived(BMessage*) { }

void BApplication::AboutRequested() { }

void BApplication::SetPulseRate(bigtime_t rate)
{
    if (rate <= 0) {
        m_pulseRate = 0;
        m_nextPulse = B_INFINITE_TIMEOUT;
    } else {
        m_pulseRate = rate;
        m_nextPulse = SteadyNow() + rate;
    }
    WakeUp();
}

bigtime_t BApplication::PulseRate() const
{
    return m_pulseRate;
}

bigtime_t BApplication::WakeUpDeadline() const
{
    return m_nextPulse;
}

void BApplication::DeadlineReached()
{
    bigtime_t rate = m_pulseRate;
    if (rate <= 0) {
        m_nextPulse = B_INFINITE_TIMEOUT;
        return;
    }
    // The next pulse is counted from now, not from the missed one: after a
    // long block there is one pulse, not one for every period missed.
    m_nextPulse = SteadyNow() + rate;
    BMessage pulse(B_PULSE);
    try {
        DispatchMessage(&pulse, this);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "application %s: Pulse threw: %s\n", m_signature.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "application %s: Pulse threw\n", m_signature.c_str());
    }
}

int32 BApplication::CountWindows() const
{
    std::lock_guard guard(m_windows->mutex);
    return static_cast<int32>(m_windows->windows.size());
}

BLooper* BApplication::WindowAt(int32 index) const
{
    std::lock_guard guard(m_windows->mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_windows->windows.size())
        return nullptr;
    return m_windows->windows[static_cast<size_t>(index)];
}

const char* BApplication::Signature() const
{
    return m_signature.c_str();
}

void BApplication::AddWindow(BLooper* window)
{
    if (!window)
        return;
    {
        std::lock_guard guard(m_windows->mutex);
        for (BLooper* known : m_windows->windows) {
            if (known == window)
                return;
        }
        m_windows->windows.push_back(window);
        m_windows->changed.notify_all();
    }
}

void BApplication::RemoveWindow(BLooper* window)
{
    // Notified under the mutex: once a waiter sees the list empty it may
    // destroy the application, and this thread must be done with it by then.
    std::lock_guard guard(m_windows->mutex);
    std::erase(m_windows->windows, window);
    m_windows->changed.notify_all();
}
