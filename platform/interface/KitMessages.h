#pragma once

// Codes of the messages the display thread posts to a window's looper for
// input. BWindow::DispatchMessage turns them into calls on the view named as
// the handler, in the window's thread; they never reach MessageReceived.

#include "SupportDefs.h"

namespace kit {

constexpr uint32 kListClicked = FourCharCode("_LCL"); // "row": int32, "extend": bool
constexpr uint32 kListKey = FourCharCode("_LKY"); // "delta": int32 (rows)
constexpr uint32 kWheel = FourCharCode("_WHL"); // "delta": float (pixels)
constexpr uint32 kScrollMoved = FourCharCode("_SCM"); // "value": float
constexpr uint32 kInvoke = FourCharCode("_INV"); // a control was worked
constexpr uint32 kMenuChosen = FourCharCode("_MCH"); // "field": int32, "item": int32

constexpr bool IsKitMessage(uint32 what)
{
    return what == kListClicked || what == kListKey || what == kWheel || what == kScrollMoved
        || what == kInvoke || what == kMenuChosen;
}

}
