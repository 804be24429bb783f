#pragma once

// The keyboard as the desktop's GlobalShortcuts portal reports it, for
// Wayland sessions, where no client may read the keyboard itself.
//
// The portal never says which keys are down, only that one of our shortcuts
// (a function key in a modifier group, PortalShortcuts.h) was activated or
// deactivated. Each becomes the press or release of that function key, with
// the group's Shift and Ctrl held, fed into the same KeyState the X11
// backend uses, so a report follows the same rules: a tap between two
// reports is seen at the next, a repeated activation of a shortcut already
// down is no new press, a deactivation of a shortcut that is not down is
// ignored. A desktop that sends no deactivation still launches once per
// press (IsNewPress).
//
// The D-Bus side runs in a module on a thread of its own (PortalModule.h),
// loaded at the first Read. Its reports are queued under a mutex; a Read
// with nothing queued takes no lock, sends nothing and allocates nothing.
// Read and the destructor are for one thread (the application's).

#include "HandedPresses.h"
#include "KeyState.h"
#include "KeyboardBackend.h"
#include "PortalShortcuts.h"

#include <Keyboard.h>
#include <SupportDefs.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace portal {
struct Link;
struct Listener;
struct ShortcutSignal;
}

class PortalKeyboard final : public KeyboardBackend {
public:
    /// Whether this session's bus has the portal with GlobalShortcuts (waits
    /// a few seconds at most). Loads the module.
    static bool IsOffered();

    /// Whether Read starts the module's link to the portal; tests that feed
    /// Receive themselves go without.
    enum class Link { Start, Skip };

    explicit PortalKeyboard(Link link = Link::Start);
    ~PortalKeyboard() override;
    PortalKeyboard(const PortalKeyboard&) = delete;
    PortalKeyboard& operator=(const PortalKeyboard&) = delete;

    /// B_OK with info filled, all keys up while nothing is bound; B_NO_INIT
    /// when the module cannot be loaded.
    status_t Read(key_info* info) override;
    bool TakePress(const HandedPress& press) override;

    /// What the link reports, as the module's listener calls it; public so
    /// tests can feed a backend without a desktop. Any thread.
    void Receive(int shortcut, bool activated, const char* activationToken);
    /// Receive with the moment of arrival given, for tests of the pace rules.
    void ReceiveAt(
        int shortcut, bool activated, const char* activationToken, KeyState::Clock::time_point receivedAt);
    void ReceiveAllReleased();

private:
    struct Event {
        enum class Kind : uint8 { Activated, Deactivated, AllReleased };
        Kind kind;
        int shortcut;
        bool hasToken;
        // The desktop's timestamps may be 0; the moment of arrival is ours.
        KeyState::Clock::time_point receivedAt;
    };
    static constexpr int kQueueCapacity = 128;
    static constexpr size_t kTokenCapacity = 256;

    void Enqueue(const Event& event, const char* token);
    void ApplyQueued();
    bool IsNewPress(int shortcut, KeyState::Clock::time_point receivedAt);
    void ReleaseStale(KeyState::Clock::time_point now);
    void Activate(int shortcut, KeyState::Clock::time_point receivedAt);
    void Deactivate(int shortcut);
    void ReleaseAll();
    void SetModifierKeys(bool shift, bool ctrl, KeyState::Clock::time_point receivedAt);

    enum class LinkState { NotStarted, Running, Failed, Absent };
    LinkState m_linkState;
    portal::Link* m_link = nullptr;
    std::unique_ptr<portal::Listener> m_listener;

    std::mutex m_queueMutex;
    std::atomic<bool> m_queued { false };
    std::array<Event, kQueueCapacity> m_queue {};
    int m_queueLength = 0;
    bool m_queueOverflowed = false;
    // Only the newest press's token is kept: a launch takes the token of the
    // press that started it, and one pulse launches once at most.
    std::array<char, kTokenCapacity> m_queuedToken {};

    HandedPresses m_handed;

    // The application thread's side.
    KeyState m_state;
    std::array<bool, portal::kShortcutCount> m_shortcutDown {};
    std::array<KeyState::Clock::time_point, portal::kShortcutCount> m_lastActivationOf {};
    std::array<KeyState::Clock::time_point, portal::kFunctionKeyCount> m_lastActivation {};
    // Whether this desktop sends Deactivated: until one has come, a shortcut
    // held long without a repeat is let go; once none is known to come,
    // every activation is a tap.
    enum class Releases { Unknown, Sent, NeverSent };
    Releases m_releases = Releases::Unknown;
    bool m_shiftDown = false;
    bool m_ctrlDown = false;
    std::string m_activationToken;
};
