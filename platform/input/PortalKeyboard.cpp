#include "PortalKeyboard.h"

#include "KeyCodes.h"
#include "PortalModule.h"
#include "PortalShortcuts.h"

#include "Module.h"
#include "desktop/ActivationToken.h"

#include <cstdio>
#include <cstring>

namespace {

// The device key numbers this backend feeds KeyState with: F1 to F12, and
// one Shift and one Ctrl that stand for the group of the shortcut.
constexpr int kFirstFunctionKey = 1;
constexpr int kShiftKey = 20;
constexpr int kCtrlKey = 21;

// The answer may have to wait for D-Bus to start the portal.
constexpr int kProbeTimeoutMilliseconds = 5000;

// Activations of one key closer together than this are a held key's
// repeats (desktops repeat every 25 to 40 ms); no person presses a key
// twice that fast.
constexpr auto kRepeatPace = std::chrono::milliseconds(100);
// Until the desktop has sent a release, a shortcut held this long without a
// repeat is taken for one whose release will never come. Longer than the
// first repeat's delay (KDE: about 650 ms).
constexpr auto kReleaseNeverSent = std::chrono::milliseconds(1000);

const portal::PortalCalls* Calls()
{
    return static_cast<const portal::PortalCalls*>(
        find_module_entry("libinput-portal.so", "input_portal_calls"));
}

void OnShortcut(void* context, const portal::ShortcutSignal* signal)
{
    static_cast<PortalKeyboard*>(context)->Receive(
        signal->shortcut, signal->activated, signal->activationToken);
}

void OnAllReleased(void* context)
{
    static_cast<PortalKeyboard*>(context)->ReceiveAllReleased();
}

}

bool PortalKeyboard::IsOffered()
{
    const portal::PortalCalls* calls = Calls();
    return calls && calls->isOffered(kProbeTimeoutMilliseconds);
}

PortalKeyboard::PortalKeyboard(Link link)
    : m_linkState(link == Link::Start ? LinkState::NotStarted : LinkState::Absent)
{
    for (int key = 0; key < portal::kFunctionKeyCount; ++key)
        m_state.SetKeyCode(kFirstFunctionKey + key, uint8(keycode::kF1 + key));
    m_state.SetKeyCode(kShiftKey, keycode::kLeftShift);
    m_state.SetKeyCode(kCtrlKey, keycode::kLeftControl);
}

PortalKeyboard::~PortalKeyboard()
{
    if (m_link)
        Calls()->stop(m_link);
}

status_t PortalKeyboard::Read(key_info* info)
{
    if (m_linkState == LinkState::NotStarted) {
        const portal::PortalCalls* calls = Calls();
        m_listener = std::make_unique<portal::Listener>(portal::Listener { this, OnShortcut, OnAllReleased });
        m_link = calls ? calls->start(m_listener.get()) : nullptr;
        m_linkState = m_link ? LinkState::Running : LinkState::Failed;
        if (!m_link)
            std::fprintf(stderr, "%s: the keys cannot be read: the portal backend did not start\n",
                program_invocation_short_name);
    }
    if (m_linkState == LinkState::Failed)
        return B_NO_INIT;
    if (m_queued.load(std::memory_order_acquire))
        ApplyQueued();
    KeyState::Clock::time_point now = KeyState::Clock::now();
    if (m_releases == Releases::Unknown)
        ReleaseStale(now);
    m_handed.Apply(m_state, now);
    m_state.Report(info, now);
    return B_OK;
}

bool PortalKeyboard::TakePress(const HandedPress& press)
{
    return m_handed.Take(press);
}

void PortalKeyboard::Receive(int shortcut, bool activated, const char* activationToken)
{
    ReceiveAt(shortcut, activated, activationToken, KeyState::Clock::now());
}

void PortalKeyboard::ReceiveAt(
    int shortcut, bool activated, const char* activationToken, KeyState::Clock::time_point receivedAt)
{
    if (shortcut < 0 || shortcut >= portal::kShortcutCount)
        return;
    Event event { activated ? Event::Kind::Activated : Event::Kind::Deactivated, shortcut,
        activated && activationToken && *activationToken, receivedAt };
    Enqueue(event, event.hasToken ? activationToken : nullptr);
}

void PortalKeyboard::ReceiveAllReleased()
{
    Enqueue({ Event::Kind::AllReleased, 0, false, KeyState::Clock::now() }, nullptr);
}

void PortalKeyboard::Enqueue(const Event& event, const char* token)
{
    std::lock_guard guard(m_queueMutex);
    if (m_queueLength == kQueueCapacity) {
        // Only a stalled application thread lets the queue fill; what is
        // down then is unknown, so everything counts as up from here.
        m_queueOverflowed = true;
        m_queueLength = 0;
    }
    m_queue[m_queueLength++] = event;
    if (token) {
        std::strncpy(m_queuedToken.data(), token, m_queuedToken.size() - 1);
        m_queuedToken.back() = '\0';
    }
    m_queued.store(true, std::memory_order_release);
}

void PortalKeyboard::ApplyQueued()
{
    std::array<Event, kQueueCapacity> events;
    int length;
    bool overflowed;
    std::array<char, kTokenCapacity> token;
    {
        std::lock_guard guard(m_queueMutex);
        events = m_queue;
        length = m_queueLength;
        overflowed = m_queueOverflowed;
        token = m_queuedToken;
        m_queueLength = 0;
        m_queueOverflowed = false;
        m_queuedToken[0] = '\0';
        m_queued.store(false, std::memory_order_relaxed);
    }
    if (overflowed)
        ReleaseAll();
    bool pressed = false;
    bool pressCarriedToken = false;
    for (int i = 0; i < length; ++i) {
        const Event& event = events[i];
        switch (event.kind) {
        case Event::Kind::Activated:
            if (IsNewPress(event.shortcut, event.receivedAt)) {
                Activate(event.shortcut, event.receivedAt);
                pressed = true;
                pressCarriedToken = event.hasToken;
                // A desktop that sends no releases: each activation is a tap.
                if (m_releases == Releases::NeverSent)
                    Deactivate(event.shortcut);
            }
            break;
        case Event::Kind::Deactivated:
            m_releases = Releases::Sent;
            Deactivate(event.shortcut);
            break;
        case Event::Kind::AllReleased:
            ReleaseAll();
            break;
        }
    }
    // The launch this report may start belongs to the newest press; a press
    // without a token must not lend an older one.
    if (pressed)
        desktop::SetActivationToken(pressCarriedToken ? token.data() : "");
}

// Desktops differ in what they send for one press (read from their
// sources): KDE repeats Activated during a hold and ends the shortcut at any
// key's release, so a held key's repeats may follow a Deactivated; GNOME
// sends Activated at the press, repeats it while the key repeats, and
// Deactivated at the release; Hyprland sends one of each, or only Activated
// (a dispatched shortcut) or only Deactivated (a bind that fires on release).
bool PortalKeyboard::IsNewPress(int index, KeyState::Clock::time_point receivedAt)
{
    int functionKey = portal::ShortcutAt(index).functionKey;
    KeyState::Clock::time_point previous = m_lastActivation[functionKey];
    m_lastActivation[functionKey] = receivedAt;
    m_lastActivationOf[index] = receivedAt;
    bool repeatPace = previous != KeyState::Clock::time_point {} && receivedAt - previous < kRepeatPace;
    if (repeatPace)
        return false;
    if (!m_shortcutDown[index])
        return true;
    // Down, and no repeat: a hold where releases come, or where one may.
    if (m_releases != Releases::NeverSent)
        return false;
    Deactivate(index);
    return true;
}

void PortalKeyboard::ReleaseStale(KeyState::Clock::time_point now)
{
    for (int index = 0; index < portal::kShortcutCount; ++index) {
        if (m_shortcutDown[index] && now - m_lastActivationOf[index] > kReleaseNeverSent) {
            m_releases = Releases::NeverSent;
            Deactivate(index);
        }
    }
}

void PortalKeyboard::Activate(int index, KeyState::Clock::time_point receivedAt)
{
    portal::Shortcut shortcut = portal::ShortcutAt(index);
    SetModifierKeys(portal::HoldsShift(shortcut.group), portal::HoldsCtrl(shortcut.group), receivedAt);
    m_state.Press(kFirstFunctionKey + shortcut.functionKey, receivedAt);
    m_shortcutDown[index] = true;
}

void PortalKeyboard::Deactivate(int index)
{
    if (!m_shortcutDown[index])
        return; // a release without its press, as after a rebind
    m_shortcutDown[index] = false;
    portal::Shortcut shortcut = portal::ShortcutAt(index);
    bool keyStillDown = false;
    bool anyDown = false;
    for (int other = 0; other < portal::kShortcutCount; ++other) {
        if (!m_shortcutDown[other])
            continue;
        anyDown = true;
        keyStillDown = keyStillDown || portal::ShortcutAt(other).functionKey == shortcut.functionKey;
    }
    if (!keyStillDown)
        m_state.Release(kFirstFunctionKey + shortcut.functionKey);
    if (!anyDown)
        SetModifierKeys(false, false, {});
}

void PortalKeyboard::ReleaseAll()
{
    for (int index = 0; index < portal::kShortcutCount; ++index)
        Deactivate(index);
}

void PortalKeyboard::SetModifierKeys(bool shift, bool ctrl, KeyState::Clock::time_point receivedAt)
{
    if (shift != m_shiftDown) {
        shift ? m_state.Press(kShiftKey, receivedAt) : m_state.Release(kShiftKey);
        m_shiftDown = shift;
    }
    if (ctrl != m_ctrlDown) {
        ctrl ? m_state.Press(kCtrlKey, receivedAt) : m_state.Release(kCtrlKey);
        m_ctrlDown = ctrl;
    }
}
