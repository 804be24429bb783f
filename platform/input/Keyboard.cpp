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
    KeyboardChoice choice = ChooseKeyboard(CurrentSessionFacts(), probes);
    for (const std::string& line : choice.messages)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    switch (choice.kind) {
    case KeyboardKind::Portal:
        return std::make_unique<PortalKeyboard>();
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
