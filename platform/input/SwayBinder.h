#pragma once

// Sway's key bindings, set at run time through its IPC socket (SWAYSOCK):
// "bindsym --no-repeat KEY exec COMMAND" for each shortcut, so a held key
// runs the command once. A key the user's config binds already is reported
// and left to it (SwayConfigKeys.h says how that is known). A config reload
// drops every binding made at run time: sway then sends a workspace event
// whose change is "reload", and a thread of the binder's own
// ("sway-events") sets the shortcuts again, with the keys the reloaded
// config has taken reported on stderr. Every request waits at most
// kReplyTimeout; once sway has let one wait that long, the rest of that
// call are not tried (the lines say so), and the next call connects anew.
//
// Bind and RemoveAll may be called from any one thread; they and the
// reload share the command connection under m_mutex.

#include "DesktopBinder.h"
#include "SwayIpc.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SwayBinder final : public DesktopBinder {
public:
    static constexpr std::chrono::milliseconds kReplyTimeout { 2000 };

    /// Connects to the socket at path twice (commands, events) and
    /// subscribes to the reload; nullptr with *why when it cannot.
    static std::unique_ptr<SwayBinder> Connect(const std::string& path, std::string* why);
    /// Takes connections made already, the events' one subscribed; path,
    /// when not empty, is where to connect again after a timeout.
    SwayBinder(std::unique_ptr<SwayIpc> commands, std::unique_ptr<SwayIpc> events, std::string path = {});
    ~SwayBinder() override;
    SwayBinder(const SwayBinder&) = delete;
    SwayBinder& operator=(const SwayBinder&) = delete;

    std::vector<std::string> Bind(const std::vector<DesktopShortcut>& shortcuts) override;
    void RemoveAll() override;

private:
    // Sets m_wanted in sway: removes the keys bound before that are no
    // longer wanted, binds the rest. Holds m_mutex.
    std::vector<std::string> Apply();
    // One request on the command connection, which a timeout closes.
    std::optional<std::string> Run(uint32 type, const std::string& payload, std::string* why);
    void FollowEvents();
    void BindAgain();

    const std::string m_path;
    std::mutex m_mutex;
    std::unique_ptr<SwayIpc> m_commands; // guarded by m_mutex; null after a timeout
    std::vector<DesktopShortcut> m_wanted; // guarded by m_mutex
    std::vector<std::string> m_bound; // guarded by m_mutex; keys bound in sway now

    std::unique_ptr<SwayIpc> m_events;
    int m_stopPipe[2] = { -1, -1 };
    std::thread m_eventThread;
};
