// The keys the keyboard is told are bound: those with a text, Shift+Ctrl
// beside Shift, never a chord.

#include "BoundKeys.h"

#include <gtest/gtest.h>

TEST(BoundKeys, NamesEachKeyWithATextAndShiftCtrlBesideShift)
{
    BindingTable table;
    EXPECT_TRUE(BoundKeyNames(table).empty());

    table.Replace(SlotNumber(kGroupNone, 2), "/usr/bin/foot");
    table.Replace(SlotNumber(kGroupShift, 11), "application/x-vnd.velmora-trundo");
    table.Replace(SlotNumber(kGroupCtrl, 0), "x");
    // Chords are no key a desktop runs.
    table.Replace(SlotNumber(kGroupNone, kChordKey), "/usr/bin/chord");
    table.Replace(SlotNumber(kGroupCtrl, kChordKey), "/usr/bin/chord");
    EXPECT_EQ(
        BoundKeyNames(table), (std::vector<std::string> { "F3", "Shift+F12", "Shift+Ctrl+F12", "Ctrl+F1" }));

    // An emptied slot is bound no more.
    table.Replace(SlotNumber(kGroupNone, 2), "");
    EXPECT_EQ(BoundKeyNames(table), (std::vector<std::string> { "Shift+F12", "Shift+Ctrl+F12", "Ctrl+F1" }));
}
