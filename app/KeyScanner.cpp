#include "KeyScanner.h"

#include "BindingTable.h"

uint16 FunctionKeyMask(const key_info& info)
{
    return uint16((info.key_states[0] * 256 + info.key_states[1]) & kFunctionKeyBits);
}

int32 KeyIndexFromMask(uint32 mask)
{
    switch (mask & 0xFFFF) {
    case 0x2000:
        return 0;
    case 0x1000:
        return 1;
    case 0x0800:
        return 2;
    case 0x0400:
        return 3;
    case 0x0200:
        return 4;
    case 0x0100:
        return 5;
    case 0x0080:
        return 6;
    case 0x0040:
        return 7;
    case 0x0020:
        return 8;
    case 0x0010:
        return 9;
    case 0x0008:
        return 10;
    case 0x0004:
        return 11;
    default:
        return kChordKey;
    }
}

std::optional<int32> ScanKeys(const key_info& info, int32& heldCounter)
{
    uint16 mask = FunctionKeyMask(info);
    if (mask != 0 && heldCounter == 0 && (info.modifiers & kDisallowedModifiers) == 0) {
        // Shift is tested first, so Shift and Ctrl together give the Shift group.
        ModifierGroup group = kGroupNone;
        if (info.modifiers & kShiftGroupMask)
            group = kGroupShift;
        else if (info.modifiers & kControlGroupMask)
            group = kGroupCtrl;
        // The latch fires whatever the launch achieves: a failed launch is not
        // retried while the key stays down.
        heldCounter += 1;
        return SlotNumber(group, KeyIndexFromMask(mask));
    }
    if (mask == 0 && heldCounter != 0)
        heldCounter = 0;
    return std::nullopt;
}
