#include "BoundedCall.h"

#include "LaunchError.h"

#include <LaunchReport.h>

#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace desktop {

namespace {

    std::atomic<int> g_waiting { 0 };
    // Watches that have not yet said how their call ended, and the calls
    // that failed in the background.
    std::atomic<int> g_watching { 0 };
    std::atomic<int> g_failedInBackground { 0 };

    // Shared by the caller, the call's thread and, once the caller has gone,
    // the watch that reports the result.
    struct Call {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        CallResult result;
    };

    // Waits for a call the caller no longer waits for, and says how it ended
    // if it failed or outlived its deadline. A call that outlives it cannot
    // be withdrawn (the ones that wait on the session bus withdraw
    // themselves before it): its line says the program may still start, and
    // a late start is told once, when it comes.
    void Watch(std::shared_ptr<Call> call, std::string label, std::chrono::steady_clock::time_point deadline)
    {
        pthread_setname_np(pthread_self(), "launch-watch");
        struct Done {
            ~Done() { --g_watching; }
        } done;
        std::unique_lock lock(call->mutex);
        if (!call->ended.wait_until(lock, deadline, [&] { return call->done; })) {
            lock.unlock();
            PrintLaunchFailure(label,
                "no answer within " + std::to_string(kDeadline.count())
                    + " seconds from the desktop (its session bus, or a file manager that does not read);"
                      " it may still start");
            ++g_failedInBackground;
            lock.lock();
            call->ended.wait(lock, [&] { return call->done; });
            CallResult late = call->result;
            lock.unlock();
            if (late.status == B_OK) {
                auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::steady_clock::now() - deadline + kDeadline);
                PrintLaunchFailure(label,
                    "started after all, " + std::to_string(seconds.count())
                        + " seconds after it was asked for");
            }
            return;
        }
        CallResult result = call->result;
        lock.unlock();
        if (result.status != B_OK) {
            PrintLaunchFailure(label, result.reason);
            ++g_failedInBackground;
        }
    }

}

status_t RunBounded(std::function<CallResult()> work)
{
    auto start = std::chrono::steady_clock::now();
    if (g_waiting.load() >= kMostWaiting) {
        SetLaunchError(std::to_string(kMostWaiting) + " launches still wait for the desktop to answer");
        return B_BUSY;
    }
    auto call = std::make_shared<Call>();
    // Counted while its thread runs, whether or not anyone waits for it.
    ++g_waiting;
    try {
        std::thread([call, work = std::move(work)] {
            pthread_setname_np(pthread_self(), "launch-call");
            CallResult result;
            try {
                result = work();
            } catch (...) {
                result = { B_ERROR, "the launch failed inside the program" };
            }
            {
                std::lock_guard lock(call->mutex);
                call->done = true;
                call->result = std::move(result);
            }
            call->ended.notify_all();
            --g_waiting;
        }).detach();
    } catch (const std::system_error&) {
        --g_waiting;
        SetLaunchError("no thread could be started for the launch");
        return B_NO_MEMORY;
    }

    std::unique_lock lock(call->mutex);
    if (call->ended.wait_until(lock, start + kHoldLimit, [&] { return call->done; })) {
        if (call->result.status == B_OK)
            ClearLaunchError();
        else
            SetLaunchError(call->result.reason);
        return call->result.status;
    }
    lock.unlock();
    ClearLaunchError();
    ++g_watching;
    try {
        std::thread(Watch, call, LaunchLabel(), start + kDeadline).detach();
    } catch (const std::system_error&) {
        // The call goes on unwatched: its failure is then not reported.
        --g_watching;
    }
    return B_OK;
}

status_t WaitForBackgroundCalls(std::chrono::steady_clock::time_point deadline)
{
    // Polled: only a process about to end waits here, once.
    while (g_watching.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return B_TIMED_OUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return g_failedInBackground.load() > 0 ? B_ERROR : B_OK;
}

int CallsWaiting()
{
    return g_waiting.load();
}

}

status_t wait_for_launches(bigtime_t timeout)
{
    auto deadline = timeout == B_INFINITE_TIMEOUT
        ? std::chrono::steady_clock::time_point::max()
        : std::chrono::steady_clock::now() + std::chrono::microseconds(std::max<bigtime_t>(timeout, 0));
    return desktop::WaitForBackgroundCalls(deadline);
}
