/*
 * Settles on one backend and gathers the lines that explain it to the user. The environment is
 * first put into a SessionFacts; ChooseKeyboard then tries a forced backend and, if that gives
 * nothing, goes through an order that depends on whether the session is Wayland. Its lambdas share
 * one KeyboardChoice, so a line pushed by a failed attempt stays ahead of the line for the backend
 * finally taken, unless a later step erases it.
 */
#include "KeyboardChoice.h"

#include <array>
#include <cstdlib>
#include <optional>

namespace {

struct KindName {
    KeyboardKind kind;
    std::string_view forcedValue;
    std::string_view description;
};

// The one table behind the forced values, their list in messages and the descriptions. A kind left
// out of it could not be forced, and NameOf would describe it as the first entry.
constexpr std::array g_kinds {
    KindName { KeyboardKind::X11, "x11", "the X server (XInput 2)" },
    KindName { KeyboardKind::Portal, "portal", "the desktop's GlobalShortcuts portal" },
    KindName { KeyboardKind::Evdev, "evdev", "the keyboards' input devices" },
    KindName { KeyboardKind::Desktop, "desktop", "the desktop's own shortcuts" },
};

const KindName& NameOf(KeyboardKind kind)
{
    for (const KindName& name : g_kinds) {
        if (name.kind == kind)
            return name;
    }
    return g_kinds.front();
}

std::string ForcedValuesList()
{
    std::string list;
    for (const KindName& name : g_kinds) {
        if (!list.empty())
            list += ", ";
        list += name.forcedValue;
    }
    return list;
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsWaylandSession(const SessionFacts& facts)
{
    // Both must hold: without WAYLAND_DISPLAY even a session type of "wayland" is treated as not
    // Wayland, and a type of "x11" wins over a WAYLAND_DISPLAY that is set.
    return !facts.waylandDisplay.empty() && facts.sessionType != "x11";
}

}

SessionFacts CurrentSessionFacts()
{
    SessionFacts facts { Variable("XDG_SESSION_TYPE"), Variable("WAYLAND_DISPLAY"), std::nullopt };
    // A variable set to nothing counts as unset.
    if (const char* forced = std::getenv("TRUNDO_KEYBOARD"); forced && *forced)
        facts.forced = forced;
    return facts;
}

std::string_view ForcedValueOf(KeyboardKind kind)
{
    return NameOf(kind).forcedValue;
}

KeyboardChoice ChooseKeyboard(const SessionFacts& facts, const KeyboardProbes& probes)
{
    KeyboardChoice choice { KeyboardKind::X11, {}, std::nullopt };
    auto chosen = [&choice](KeyboardKind kind, std::string_view why) {
        choice.kind = kind;
        choice.messages.push_back("reading the keys through " + std::string(NameOf(kind).description) + " ("
            + std::string(why) + ")");
        return choice;
    };

    // Each asked at most once: the input devices' answer opens the devices.
    std::optional<bool> evdevReadable;
    std::string evdevWhy;
    // An unset probe counts as no. The reason is pushed once, with the first answer, and evdevWhy
    // keeps a copy so that unreadable and desktop can erase that very line.
    auto canReadEvdev = [&]() {
        if (!evdevReadable) {
            evdevReadable = probes.evdevReadable && probes.evdevReadable(&evdevWhy);
            if (!*evdevReadable && !evdevWhy.empty())
                choice.messages.push_back(evdevWhy);
        }
        return *evdevReadable;
    };
    std::optional<bool> xReadable;
    std::string xWhy;
    auto canReadX = [&]() {
        // Here an unset probe counts as yes. The reason is not pushed; the callers put xWhy into
        // lines of their own.
        if (!xReadable)
            xReadable = !probes.xReadable || probes.xReadable(&xWhy);
        return *xReadable;
    };
    // Nothing can be read: the devices' reason joins the display's in one line.
    auto unreadable = [&](std::string line) {
        if (!evdevWhy.empty()) {
            std::erase(choice.messages, evdevWhy);
            line += "; " + evdevWhy;
        }
        choice.unreadable = line;
        return choice;
    };

    // One line, all the user needs: which keys work, and what to do where
    // none does. The input devices' reason is left out: they are not used.
    auto desktop = [&](std::string_view why) {
        if (!evdevWhy.empty())
            std::erase(choice.messages, evdevWhy);
        std::string binderWhy;
        std::string name = probes.desktopShortcuts ? probes.desktopShortcuts(&binderWhy) : std::string();
        choice.kind = KeyboardKind::Desktop;
        if (!name.empty()) {
            choice.messages.push_back("reading the keys through " + name
                + "'s own shortcuts, which Trundo sets to run \"trundo --press KEY\" for each bound key ("
                + std::string(why) + "): they work whichever window has the focus");
            return choice;
        }
        choice.messages.push_back("reading the keys through the desktop's own shortcuts (" + std::string(why)
            + (binderWhy.empty() ? std::string() : "; " + binderWhy)
            + "): no key works until the desktop's configuration runs \"trundo --press KEY\" for it, as "
              "\"man trundo\" shows");
        return choice;
    };

    if (facts.forced) {
        bool known = false;
        for (const KindName& name : g_kinds) {
            if (*facts.forced != name.forcedValue)
                continue;
            known = true;
            std::string forced = "TRUNDO_KEYBOARD=" + std::string(name.forcedValue);
            if (name.kind == KeyboardKind::X11 && !canReadX()) {
                choice.messages.push_back(forced + ", but " + xWhy + "; choosing as in any session");
                break;
            }
            if (name.kind == KeyboardKind::Desktop)
                return desktop(forced);
            // The portal is taken on the user's word, without asking whether it is offered; only
            // X11 and the devices are probed first.
            if (name.kind != KeyboardKind::Evdev || canReadEvdev())
                return chosen(name.kind, forced);
            // With evdev forced on Wayland, no readable device and no portal, the messages hold
            // the devices' reason and then this line. The choice below reuses the cached no, and
            // desktop erases the reason, leaving this line and its own.
            choice.messages.push_back(forced + ", but no keyboard can be read; choosing as in any session");
        }
        if (!known) {
            choice.messages.push_back("TRUNDO_KEYBOARD=" + *facts.forced + " is not one of "
                + ForcedValuesList() + "; choosing as in any session");
        }
    }

    if (!IsWaylandSession(facts)) {
        if (canReadX())
            return chosen(KeyboardKind::X11, "an X11 session");
        if (canReadEvdev())
            return chosen(KeyboardKind::Evdev, "no X display");
        return unreadable(xWhy);
    }
    // Asked before the devices, because their probe opens them: where the portal is offered they
    // stay closed, unless evdev was forced and tried above.
    if (probes.portalOffered && probes.portalOffered())
        return chosen(KeyboardKind::Portal, "a Wayland session");
    if (canReadEvdev())
        return chosen(KeyboardKind::Evdev, "a Wayland session without the GlobalShortcuts portal");
    return desktop("a Wayland session without the GlobalShortcuts portal");
}
