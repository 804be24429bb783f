#include "EvdevKeyboard.h"
#include "KeyboardBackend.h"
#include "KeyboardChoice.h"
#include "PortalKeyboard.h"
#include "X11Keyboard.h"

#include <Keyboard.h>

#include <cerrno>
#include <cstdio>
#include <memory>

// The one place that picks the backend (KeyboardChoice.h says how).

namespace {

std::unique_ptr<KeyboardBackend> ChosenKeyboard()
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
    KeyboardChoice choice = ChooseKeyboard(CurrentSessionFacts(), probes);
    for (const std::string& line : choice.messages)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    switch (choice.kind) {
    case KeyboardKind::Portal:
        return std::make_unique<PortalKeyboard>();
    case KeyboardKind::Evdev:
        if (evdev)
            return evdev;
        break;
    case KeyboardKind::X11:
        break;
    }
    return std::make_unique<X11Keyboard>();
}

}

KeyboardBackend& ActiveKeyboard()
{
    static std::unique_ptr<KeyboardBackend> keyboard = ChosenKeyboard();
    return *keyboard;
}

status_t get_key_info(key_info* info)
{
    if (!info)
        return B_BAD_VALUE;
    return ActiveKeyboard().Read(info);
}
