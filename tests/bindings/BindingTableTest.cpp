// The binding table: its slot numbering and who owns its texts.

#include "BindingTable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

// Pins down the arithmetic from group and key to slot, and the table's ownership of its texts. A
// group takes 13 slots, twelve keys and then its chord slot, so group 2, key 11 is 2 * 13 + 11 =
// 37. Entries number the same keys with the chord slots left out. The table tests go through
// Slots() and Text() alike, because both must show the same stored pointers.
TEST(BindingTable, SlotNumbersFollowGroupAndKey)
{
    struct Case {
        int32 group;
        int32 key;
        int32 slot;
    };
    const Case cases[] = {
        { kGroupNone, 0, 0 },
        { kGroupNone, 11, 11 },
        { kGroupNone, kChordKey, 12 },
        { kGroupShift, 0, 13 },
        { kGroupShift, 1, 14 },
        { kGroupShift, 2, 15 },
        { kGroupShift, kChordKey, 25 },
        { kGroupCtrl, 0, 26 },
        { kGroupCtrl, 11, 37 },
        { kGroupCtrl, kChordKey, 38 },
    };
    for (const Case& row : cases)
        EXPECT_EQ(SlotNumber(row.group, row.key), row.slot) << "group " << row.group << ", key " << row.key;
}

TEST(BindingTable, EntryIndexesSkipTheChordSlots)
{
    struct Case {
        int32 group;
        int32 key;
        int32 entry;
        int32 slot;
    };
    // Entry 35 is 2 * 12 + 11; two chord slots lie before it, so its slot is 35 + 2 = 37.
    const Case cases[] = {
        { 0, 0, 0, 0 },
        { 0, 11, 11, 11 },
        { 1, 0, 12, 13 },
        { 1, 11, 23, 24 },
        { 2, 0, 24, 26 },
        { 2, 11, 35, 37 },
    };
    for (const Case& row : cases) {
        EXPECT_EQ(EntryIndex(row.group, row.key), row.entry);
        EXPECT_EQ(SlotOfEntry(row.entry), row.slot) << "entry " << row.entry;
    }
    // The 36 entries stand for 36 different slots, none of them a chord slot.
    bool seen[kSlotCount] = {};
    for (int32 entry = 0; entry < kEntryCount; entry++) {
        int32 slot = SlotOfEntry(entry);
        // Must stop the test on failure, as the slot is used as an index into seen right below.
        ASSERT_TRUE(slot >= 0 && slot < kSlotCount);
        EXPECT_FALSE(seen[slot]) << "slot " << slot << " twice";
        EXPECT_NE(slot % kKeysPerGroup, kChordKey) << "entry " << entry << " is a chord slot";
        seen[slot] = true;
    }
}

TEST(BindingTable, NewTableHoldsEmptyTextsInEverySlot)
{
    BindingTable table;
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        ASSERT_NE(table.Slots()[slot], nullptr) << "slot " << slot;
        EXPECT_STREQ(table.Text(slot), "") << "slot " << slot;
        // Text() hands out the stored pointer itself, not a copy.
        EXPECT_EQ(table.Text(slot), table.Slots()[slot]);
    }
}

TEST(BindingTable, ReplaceStoresAnOwnCopy)
{
    BindingTable table;
    char text[] = "/bin/editor";
    table.Replace(14, text);
    // Changing the caller's buffer after the call shows whether the table kept a pointer to it.
    text[0] = 'X';
    EXPECT_STREQ(table.Text(14), "/bin/editor");
    EXPECT_NE(table.Text(14), text);

    // Texts keep every byte: no trimming, no conversion, no length limit.
    std::string odd = " spaced \n\xff\xc3\xa9 ";
    std::string longText(100000, 'x');
    table.Replace(0, odd.c_str());
    table.Replace(38, longText.c_str());
    EXPECT_EQ(std::string(table.Text(0)), odd);
    EXPECT_EQ(std::string(table.Text(38)), longText);

    // A null text empties the slot; it then reads as "" and not as a null pointer.
    table.Replace(14, nullptr);
    EXPECT_STREQ(table.Text(14), "");
    // Slots 0 and 38 still hold the texts set above, so the loop runs from 1 to 37.
    for (int32 slot = 1; slot < kSlotCount - 1; slot++)
        EXPECT_STREQ(table.Text(slot), "") << "slot " << slot << " changed";
}

TEST(BindingTable, ReplacingWithTheSlotsOwnTextKeepsIt)
{
    BindingTable table;
    table.Replace(5, "application/x-vnd.Be-TRAK");
    // The new text is the very memory being replaced, so it has to be copied before the old text
    // is released.
    table.Replace(5, table.Text(5));
    EXPECT_STREQ(table.Text(5), "application/x-vnd.Be-TRAK");
    char** slot = &table.Slots()[6];
    BindingTable::ReplaceText(slot, "/usr/bin/env");
    BindingTable::ReplaceText(slot, *slot);
    EXPECT_STREQ(table.Text(6), "/usr/bin/env");
}

TEST(BindingTable, SlotPointersStayValidAcrossReplacements)
{
    BindingTable table;
    char** slots = table.Slots();
    // Taken before the replacements: the text pointer in the slot may change, but the array of
    // slots must stay where it is.
    char** slot37 = &slots[37];
    BindingTable::ReplaceText(slot37, "first");
    table.Replace(37, "second");
    EXPECT_EQ(table.Slots(), slots);
    EXPECT_STREQ(*slot37, "second");
    EXPECT_STREQ(table.Text(37), "second");
    BindingTable::ReplaceText(nullptr, "ignored");
}

TEST(BindingTable, SlotNumbersOutsideTheTableAreHarmless)
{
    BindingTable table;
    for (int32 slot : { -1, kSlotCount, 1000, INT32_MIN, INT32_MAX }) {
        EXPECT_STREQ(table.Text(slot), "") << "slot " << slot;
        table.Replace(slot, "nowhere");
    }
    // Also shows that no out-of-range number was wrapped or clamped onto a real slot.
    for (int32 slot = 0; slot < kSlotCount; slot++)
        EXPECT_STREQ(table.Text(slot), "") << "slot " << slot;
}
