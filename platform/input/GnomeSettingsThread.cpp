/*
 * Runs jobs one by one on a detached thread. Run queues a job together with a Completion, wakes
 * the thread and waits on that Completion, not on the queue. The thread and the object share the
 * Queue, so the thread can outlive the object. Stop closes the queue to new jobs, but those
 * already in it still run before the thread ends.
 */
#include "GnomeSettingsThread.h"

#include <condition_variable>
#include <deque>
#include <gio/gio.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace gnome {

// The mutex guards jobs, stopping and ended. The one condition serves both directions: it tells
// the thread of a job or a stop, and tells Stop that the thread has ended.
struct GnomeSettingsThread::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool ended = false;
    bool started = false;
};

namespace {

    // One job's end, shared by the caller and the thread.
    struct Completion {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };

}

GnomeSettingsThread::GnomeSettingsThread()
    : m_queue(std::make_shared<Queue>())
{
    try {
        std::thread([queue = m_queue] {
            pthread_setname_np(pthread_self(), "gnome-settings");
            GMainContext* context = g_main_context_new();
            // Pushed before the first job, since a GSettings object sends its notices to the
            // context that is the thread's default when it is made.
            g_main_context_push_thread_default(context);
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(queue->mutex);
                    queue->changed.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
                    // Only an empty queue ends the loop, so a stop with jobs waiting still works
                    // through them.
                    if (queue->jobs.empty())
                        break;
                    job = std::move(queue->jobs.front());
                    queue->jobs.pop_front();
                }
                // Runs with the queue unlocked, so a job stuck in dconf does not keep Run or Stop
                // from taking the mutex.
                job();
                // GSettings posts its change notices to this context;
                // nothing here listens to them.
                while (g_main_context_iteration(context, FALSE)) { }
            }
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
            std::lock_guard lock(queue->mutex);
            queue->ended = true;
            queue->changed.notify_all();
        }).detach();
        m_queue->started = true;
    } catch (const std::system_error&) {
        m_queue->started = false;
    }
}

GnomeSettingsThread::~GnomeSettingsThread()
{
    Stop(std::chrono::milliseconds(0));
}

bool GnomeSettingsThread::Started() const
{
    return m_queue->started;
}

bool GnomeSettingsThread::Run(std::function<void()> job, std::chrono::milliseconds deadline)
{
    if (!m_queue->started)
        return false;
    // Shared, because Run may return at its deadline while the job still has to report here.
    auto completion = std::make_shared<Completion>();
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->stopping)
            return false;
        m_queue->jobs.push_back([job = std::move(job), completion] {
            job();
            std::lock_guard done(completion->mutex);
            completion->done = true;
            completion->ended.notify_all();
        });
    }
    m_queue->changed.notify_all();
    std::unique_lock lock(completion->mutex);
    // The predicate covers a job that ended before this wait began, whose notice would otherwise
    // be missed.
    return completion->ended.wait_for(lock, deadline, [&] { return completion->done; });
}

void GnomeSettingsThread::Stop(std::chrono::milliseconds deadline)
{
    if (!m_queue->started)
        return;
    std::unique_lock lock(m_queue->mutex);
    m_queue->stopping = true;
    m_queue->changed.notify_all();
    m_queue->changed.wait_for(lock, deadline, [&] { return m_queue->ended; });
}

}
