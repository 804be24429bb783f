#include "Display.h"
#include "DisplayScale.h"
#include "WindowIdentity.h"

#include "AppDefs.h"
#include "ToolkitOptions.h"
#include "app/CurrentApplication.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace display {
namespace {

    // The toolkit sets up the lock of its wake-up ring lazily, at the first
    // wake-up, and two threads waking the display for the first time at the
    // same moment (an alert shown as another hides) can both set it up and
    // crash it. The wake-ups of other threads therefore go one at a time;
    // the display thread never takes this lock, so it always drains them.
    std::mutex g_wakeMutex;

    void WakeDisplay(Fl_Awake_Handler handler = nullptr)
    {
        std::lock_guard lock(g_wakeMutex);
        if (handler)
            Fl::awake(handler, nullptr);
        else
            Fl::awake();
    }

    struct Job {
        std::function<void()> work;
        bool done = false;
        bool ran = false;
    };

    std::once_flag g_startOnce;
    std::atomic<bool> g_started { false };
    std::atomic<bool> g_available { false };
    std::atomic<bool> g_lost { false };
    std::thread::id g_displayThreadId;

    // The display thread is never joined: it may still run while the process
    // exits, so what it touches is never destroyed.
    struct JobQueue {
        std::mutex mutex;
        std::condition_variable done;
        std::deque<Job*> jobs;
    };
    JobQueue& Jobs()
    {
        static auto* queue = new JobQueue;
        return *queue;
    }

    // Set once the display thread has left the toolkit's loop for good.
    struct LoopEnd {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    LoopEnd& End()
    {
        static auto* end = new LoopEnd;
        return *end;
    }

    // How long exit waits for the display thread to leave Xlib.
    constexpr auto kExitWait = std::chrono::seconds(2);

    // After the connection is lost every pending and later job is refused, so
    // that no caller waits for a thread that has stopped.
    void RefuseJobs()
    {
        JobQueue& queue = Jobs();
        std::lock_guard lock(queue.mutex);
        for (Job* job : queue.jobs)
            job->done = true;
        queue.jobs.clear();
        queue.done.notify_all();
    }

    void RunJobs(void*)
    {
        JobQueue& queue = Jobs();
        std::deque<Job*> jobs;
        {
            std::lock_guard lock(queue.mutex);
            jobs.swap(queue.jobs);
        }
        for (Job* job : jobs) {
            // No exception leaves a toolkit callback.
            try {
                job->work();
                job->ran = true;
            } catch (...) {
            }
            std::lock_guard lock(queue.mutex);
            job->done = true;
        }
        queue.done.notify_all();
    }

    void ConnectionLost()
    {
        if (g_lost.exchange(true))
            return;
        g_available = false;
        // The application may be going away in another thread as this runs.
        appkit::PostToApplication(B_QUIT_REQUESTED);
    }

    // libX11 frees its global locks from a destructor of its own when the
    // process exits; a display thread still inside Xlib then crashes. So exit
    // (this runs before library destructors do) stops the loop first: the
    // display counts as gone, no job is taken any more, and the thread is
    // waited for, for a bounded time, until it has left the loop.
    void StopBeforeExit()
    {
        if (IsDisplayThread())
            return;
        g_lost = true;
        g_available = false;
        WakeDisplay();
        LoopEnd& end = End();
        std::unique_lock lock(end.mutex);
        end.ended.wait_for(lock, kExitWait, [&] { return end.done; });
    }

    void LoopEnded()
    {
        LoopEnd& end = End();
        std::lock_guard lock(end.mutex);
        end.done = true;
        end.ended.notify_all();
    }

    // Xlib calls this when the connection breaks; returning (instead of exiting,
    // as Xlib's and the toolkit's handlers do) is allowed because the exit
    // handler below returns as well.
    int OnIoError(Display*)
    {
        ConnectionLost();
        return 0;
    }

    void OnIoErrorExit(Display*, void*)
    {
        ConnectionLost();
    }

    // Protocol errors (a window destroyed behind our back, say) are not fatal to
    // anything the kit does; the toolkit's handler only prints them.
    int OnProtocolError(Display*, XErrorEvent*)
    {
        return 0;
    }

    void DisplayLoop(std::promise<bool>* opened)
    {
        g_displayThreadId = std::this_thread::get_id();
        pthread_setname_np(pthread_self(), "display");
        Display* connection = XOpenDisplay(nullptr);
        if (!connection) {
            opened->set_value(false);
            return;
        }
        display_scale::Read(connection);
        Fl::lock();
        fl_open_display(connection);
        // Widgets the kit does not draw itself match its panels and 12-pixel text.
        Fl::background(216, 216, 216);
        FL_NORMAL_SIZE = int(std::lround(12 * display_scale::Factor()));
        window_identity::Apply();
        // The toolkit installs handlers that end the process; ours replace them.
        XSetIOErrorHandler(OnIoError);
        XSetIOErrorExitHandler(connection, OnIoErrorExit, nullptr);
        XSetErrorHandler(OnProtocolError);
        g_available = true;
        g_started = true;
        opened->set_value(true);
        while (!g_lost) {
            Fl::wait(1e20);
            RunJobs(nullptr);
        }
        Fl::unlock();
        RefuseJobs();
        LoopEnded();
    }

}

bool Start()
{
    std::call_once(g_startOnce, [] {
        std::promise<bool> opened;
        auto result = opened.get_future();
        // Before the display thread, which is the first to use FLTK.
        ReadToolkitOptions();
        std::thread(DisplayLoop, &opened).detach();
        if (result.get())
            std::atexit(StopBeforeExit);
    });
    return g_available;
}

bool IsAvailable()
{
    return g_available;
}

bool IsDisplayThread()
{
    return g_started && std::this_thread::get_id() == g_displayThreadId;
}

bool RunOnDisplay(const std::function<void()>& work)
{
    if (!g_available)
        return false;
    if (IsDisplayThread()) {
        work();
        return true;
    }
    JobQueue& queue = Jobs();
    Job job { work };
    {
        std::lock_guard lock(queue.mutex);
        if (g_lost)
            return false;
        queue.jobs.push_back(&job);
    }
    WakeDisplay(RunJobs);
    std::unique_lock lock(queue.mutex);
    queue.done.wait(lock, [&] { return job.done; });
    return job.ran;
}

void Wake()
{
    if (g_available && !IsDisplayThread())
        WakeDisplay();
}

}

namespace {
// How deeply the calling thread holds UiLock; only the outermost release
// wakes the display thread.
thread_local int t_depth = 0;
}

UiLock::UiLock()
    : m_locked(display::g_started)
{
    if (!m_locked)
        return;
    Fl::lock();
    ++t_depth;
}

UiLock::~UiLock()
{
    if (!m_locked)
        return;
    // Wake the display thread only when something is waiting to be drawn.
    bool redraw = --t_depth == 0 && Fl::damage() != 0;
    Fl::unlock();
    if (redraw)
        display::Wake();
}
