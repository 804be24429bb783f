/*
 * Reduces an accelerator string to a set of modifier bits and a lower-case key name, so that two
 * spellings can be compared with ==. The parser eats leading <...> groups, looks each up in a
 * table of names, and takes the rest as the key.
 */
#include "GnomeAccelerator.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace gnome {

namespace {

    std::string Lower(std::string text)
    {
        // The unsigned char parameter matters: tolower is undefined for negative values other than
        // EOF, which plain char can give for non-ASCII bytes.
        std::transform(text.begin(), text.end(), text.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    struct ModifierName {
        const char* name;
        unsigned bit;
    };
    // The spellings GTK and mutter read, in lower case.
    constexpr std::array<ModifierName, 15> kModifierNames { {
        { "shift", kShiftModifier },
        { "control", kControlModifier },
        { "ctrl", kControlModifier },
        { "ctl", kControlModifier },
        { "primary", kControlModifier },
        { "alt", kAltModifier },
        { "mod1", kAltModifier },
        { "super", kSuperModifier },
        { "mod4", kSuperModifier },
        { "hyper", kHyperModifier },
        { "meta", kMetaModifier },
        { "mod2", kOtherModifier },
        { "mod3", kOtherModifier },
        { "mod5", kOtherModifier },
        { "release", kOtherModifier },
    } };

}

// "<Primary><Shift>F3" gives bits 2 | 1 = 3 and key "f3", the same as "<Shift><Control>F3".
std::optional<Accelerator> ParseAccelerator(const std::string& text)
{
    Accelerator accelerator;
    size_t at = 0;
    while (at < text.size() && text[at] == '<') {
        size_t end = text.find('>', at);
        if (end == std::string::npos)
            return std::nullopt;
        std::string name = Lower(text.substr(at + 1, end - at - 1));
        auto known = std::find_if(kModifierNames.begin(), kModifierNames.end(),
            [&](const ModifierName& modifier) { return name == modifier.name; });
        // Skipping an unknown modifier instead would make the binding equal to one without it.
        if (known == kModifierNames.end())
            return std::nullopt;
        accelerator.modifiers |= known->bit;
        at = end + 1;
    }
    accelerator.key = Lower(text.substr(at));
    // "<Super>" alone leaves an empty key, and paths fail on the slash; a single plain word still
    // passes as a key name.
    if (accelerator.key.empty() || accelerator.key == "disabled"
        || accelerator.key.find_first_of("<>/ ") != std::string::npos)
        return std::nullopt;
    return accelerator;
}

}
