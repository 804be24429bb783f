#pragma once

// The thread where the GNOME module does all its GSettings work, so that a
// caller waits for dconf only as long as it chooses: GSettings writes go to
// dconf over the session bus, and a flush (g_settings_sync) waits for its
// answer with no bound. Jobs run one after the other, in the order they
// were given, on a GLib main context of the thread's own, which is drained
// after each job so that GSettings' change notices never pile up. The
// thread is named gnome-settings and sleeps at idle. Internal to the module.

#include <chrono>
#include <functional>
#include <memory>

namespace gnome {

class GnomeSettingsThread {
public:
    /// Starts the thread; Started() says whether it could be made.
    GnomeSettingsThread();
    /// Lets the thread end once its jobs are done, without waiting for it.
    ~GnomeSettingsThread();
    GnomeSettingsThread(const GnomeSettingsThread&) = delete;
    GnomeSettingsThread& operator=(const GnomeSettingsThread&) = delete;

    bool Started() const;

    /// Runs job on the thread after every job given before it, and waits
    /// for it at most deadline; false when it had not ended by then (it
    /// still runs later). job must own what it uses, as it may outlive the
    /// caller; it must not throw.
    bool Run(std::function<void()> job, std::chrono::milliseconds deadline);

    /// Ends the thread once its jobs are done, waiting at most deadline;
    /// a thread still busy then is left to end on its own.
    void Stop(std::chrono::milliseconds deadline);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

}
