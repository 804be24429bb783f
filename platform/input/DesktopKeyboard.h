#pragma once

// The keyboard of a desktop that runs the keys itself: on Wayland without
// the shortcuts portal and without an input device Trundo may read, the
// desktop's own shortcuts run "trundo --press KEY" for each bound key, and
// every key this backend reports came that way (TakePress). It reads no
// keys itself.
//
// Where it knows the desktop's shortcut system (sway through SWAYSOCK,
// GNOME's custom shortcuts), a binder (DesktopBinder.h) sets those
// shortcuts to the keys the application says are bound (SetBoundKeys), on a
// thread of its own ("desktop-keys"), so that a desktop slow to answer never
// holds the pulse; lines for keys the desktop refused go to stderr. Elsewhere
// the user puts the lines in the desktop's configuration, and the keys are
// not ours to set.
//
// TakePress may be called from any thread; Read from the application's.

#include "DesktopBinder.h"
#include "HandedPresses.h"
#include "KeyEventQueue.h"
#include "KeyState.h"
#include "KeyboardBackend.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class DesktopKeyboard final : public KeyboardBackend {
public:
    /// How long the last SetBoundKeys (with none, as the program quits)
    /// waits for the desktop to drop Trundo's shortcuts.
    static constexpr std::chrono::seconds kRemovalDeadline { 5 };

    /// Picks the binder of this desktop: sway where SWAYSOCK names a
    /// socket, GNOME where XDG_CURRENT_DESKTOP names it, else none; *why
    /// says what kept it from one it looked for.
    static std::unique_ptr<DesktopKeyboard> Start(std::string* why);

    /// binder may be null (the user binds the keys); desktopName names the
    /// desktop whose shortcuts it sets; command is the program the
    /// shortcuts run, before "--press KEY".
    DesktopKeyboard(std::unique_ptr<DesktopBinder> binder, std::string desktopName, std::string command);
    ~DesktopKeyboard() override;
    DesktopKeyboard(const DesktopKeyboard&) = delete;
    DesktopKeyboard& operator=(const DesktopKeyboard&) = delete;

    /// The desktop whose shortcuts are set ("sway"); empty with no binder.
    const std::string& DesktopName() const { return m_desktopName; }

    status_t Read(key_info* info) override;
    void SetBoundKeys(const std::vector<std::string>& keys) override;

    /// One press of a function key (0 for F1 to 11 for F12) with Shift and
    /// Ctrl as given, received at receivedAt: a tap, as the desktop's
    /// shortcut runs once per press.
    void TakePress(int functionKey, bool shift, bool ctrl, KeyState::Clock::time_point receivedAt);
    /// A press handed in through the roster ("trundo --press KEY"): at the
    /// binder's repeat pace, a stream of them is one hold (HandedPresses.h).
    bool TakePress(const HandedPress& press) override;

private:
    void BindOnThread();

    KeyEventQueue m_queue;
    KeyState m_state; // the application's thread only
    HandedPresses m_handed;

    std::unique_ptr<DesktopBinder> m_binder;
    const std::string m_desktopName;
    const std::string m_command;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::vector<std::string>> m_pendingKeys; // guarded by m_mutex
    bool m_stopping = false; // guarded by m_mutex
    int m_requested = 0; // guarded by m_mutex; requests made
    int m_done = 0; // guarded by m_mutex; requests the desktop has answered
    std::thread m_thread;
};
