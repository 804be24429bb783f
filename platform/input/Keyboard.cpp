#include "KeyboardBackend.h"
#include "X11Keyboard.h"

#include <Keyboard.h>

KeyboardBackend& ActiveKeyboard()
{
    static X11Keyboard keyboard;
    return keyboard;
}

status_t get_key_info(key_info* info)
{
    if (!info)
        return B_BAD_VALUE;
    return ActiveKeyboard().Read(info);
}
