// get_key_for_name: the names a desktop's shortcut hands back on the
// command line are those the program gives its keys.

#include "KeyCodes.h"

#include <Keyboard.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

status_t get_key_for_name(const char* name, uint8* keyCode, uint32* modifiers)
{
    if (!name || !keyCode || !modifiers)
        return B_BAD_VALUE;
    std::string_view rest(name);
    uint32 held = 0;
    // Shift before Ctrl, as the key scan tests them.
    for (auto [prefix, bit] : { std::pair<std::string_view, uint32> { "Shift+", B_SHIFT_KEY },
             std::pair<std::string_view, uint32> { "Ctrl+", B_CONTROL_KEY } }) {
        if (rest.substr(0, prefix.size()) == prefix) {
            held |= bit;
            rest.remove_prefix(prefix.size());
        }
    }
    // "F" and 1 to 12, without a leading zero or sign.
    if (rest.size() < 2 || rest.size() > 3 || rest[0] != 'F' || rest[1] < '1' || rest[1] > '9')
        return B_BAD_VALUE;
    int number = rest[1] - '0';
    if (rest.size() == 3) {
        if (rest[2] < '0' || rest[2] > '9')
            return B_BAD_VALUE;
        number = number * 10 + (rest[2] - '0');
    }
    if (number < 1 || number > 12)
        return B_BAD_VALUE;
    *keyCode = uint8(keycode::kF1 + number - 1);
    *modifiers = held;
    return B_OK;
}
