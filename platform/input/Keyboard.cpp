#include "DesktopKeyboard.h"
#include "EvdevKeyboard.h"
#include "KeyboardAccess.h"
#include "KeyboardBackend.h"
#include "KeyboardChoice.h"
#include "PortalKeyboard.h"
#include "X11Keyboard.h"

#include <Keyboard.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

// The one place that picks the backend (KeyboardChoice.h says how), once
// per process: the start-up check and get_key_info take the same choice.

namespace {

struct SessionKeyboard {
    std::unique_ptr<KeyboardBackend> backend;
    std::optional<std::string> unreadable;
    // What the choice says, shown once: by the copy that reads the keys (a
    // further copy that hands its start over says nothing of them), or
    // before the line that says why nothing can be read.
    std::vector<std::string> messages;
    std::once_flag told;
};

void Tell(SessionKeyboard& keyboard)
{
    std::call_once(keyboard.told, [&keyboard] {
        for (const std::string& line : keyboard.messages)
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    });
}

std::atomic<bool> g_unreadableAsked { false };

void Choose(SessionKeyboard& chosen)
{
    KeyboardProbes probes;
    probes.portalOffered = [] { return PortalKeyboard::IsOffered(); };
    // The probe opens the devices; the keyboard it opened is the one used.
    std::unique_ptr<EvdevKeyboard> evdev;
    probes.evdevReadable = [&evdev](std::string* why) {
        std::vector<std::string> messages;
        evdev = EvdevKeyboard::Start(&messages);
        if (!messages.empty())
            *why = messages.front();
        return evdev != nullptr;
    };
    probes.xReadable = [](std::string* why) { return X11Keyboard::Probe(why); };
    std::unique_ptr<DesktopKeyboard> desktop;
    probes.desktopShortcuts = [&desktop](std::string* why) {
        desktop = DesktopKeyboard::Start(why);
        return desktop->DesktopName();
    };
    KeyboardChoice choice = ChooseKeyboard(CurrentSessionFacts(), probes);
    chosen.messages = std::move(choice.messages);
    chosen.unreadable = choice.unreadable;
    if (choice.unreadable) {
        // A program without the start-up check still gets a backend, one
        // that keeps trying the display.
        chosen.backend = std::make_unique<X11Keyboard>();
        return;
    }
    // No default: a kind added without its backend here does not compile
    // without a warning.
    switch (choice.kind) {
    case KeyboardKind::X11:
        chosen.backend = std::make_unique<X11Keyboard>();
        break;
    case KeyboardKind::Portal:
        chosen.backend = std::make_unique<PortalKeyboard>();
        break;
    case KeyboardKind::Evdev:
        chosen.backend = std::move(evdev);
        break;
    case KeyboardKind::Desktop:
        chosen.backend = std::move(desktop);
        break;
    }
    if (!chosen.backend)
        chosen.backend = std::make_unique<X11Keyboard>();
}

SessionKeyboard& Chosen()
{
    static SessionKeyboard keyboard;
    static std::once_flag chosen;
    std::call_once(chosen, [] { Choose(keyboard); });
    return keyboard;
}

}

std::optional<std::string> input::KeyboardUnreadable()
{
    g_unreadableAsked = true;
    SessionKeyboard& keyboard = Chosen();
    if (keyboard.unreadable)
        Tell(keyboard);
    return keyboard.unreadable;
}

KeyboardBackend& ActiveKeyboard()
{
    SessionKeyboard& keyboard = Chosen();
    Tell(keyboard);
    if (keyboard.unreadable && !g_unreadableAsked.exchange(true)) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, keyboard.unreadable->c_str());
    }
    return *keyboard.backend;
}

void set_bound_keys(const std::vector<std::string>& keys)
{
    ActiveKeyboard().SetBoundKeys(keys);
}

status_t get_key_info(key_info* info)
{
    if (!info)
        return B_BAD_VALUE;
    return ActiveKeyboard().Read(info);
}
