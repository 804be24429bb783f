// The key list's labels, including the edges the window never asks for.

#include "KeyLabel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Compares KeyLabel's result with the expected text, for the editable slots and for groups and
// keys out of range. LabelOf takes over the new[] buffer and returns a string copy, so the buffer
// is freed on return.
std::string LabelOf(int32 group, int32 key)
{
    std::unique_ptr<char[]> label(KeyLabel(group, key));
    return label.get();
}

}

TEST(KeyLabel, LabelsOfTheEditableSlots)
{
    const char* prefixes[] = { "", "Shift+", "Ctrl+" };
    for (int32 group = 0; group < kGroupCount; group++) {
        for (int32 key = 0; key < kEditableKeys; key++) {
            std::string expected = std::string(prefixes[group]) + "F" + std::to_string(key + 1);
            std::string label = LabelOf(group, key);
            EXPECT_EQ(label, expected);
            // The longest label, "Shift+F12", has 9 characters and fills the buffer with its NUL.
            EXPECT_LE(label.size(), 9u) << "a label must fit its 10-byte buffer";
        }
    }
}

TEST(KeyLabel, EdgeCases)
{
    struct Case {
        int32 group;
        int32 key;
        const char* label;
    };
    // Prefix and key number drop out independently: group 3 with key 0 still gives "F1", and group
    // 2 with key 13 still gives "Ctrl+".
    const Case cases[] = {
        { 0, 0, "F1" },
        { 1, 11, "Shift+F12" },
        { 2, 9, "Ctrl+F10" },
        { 1, kChordKey, "Shift+" },
        { 2, kChordKey, "Ctrl+" },
        { 0, kChordKey, "" },
        { 0, -1, "" },
        { 2, 13, "Ctrl+" },
        { 3, 0, "F1" },
        { -1, 4, "F5" },
        { 7, 99, "" },
        { INT32_MIN, INT32_MAX, "" },
    };
    for (const Case& row : cases)
        EXPECT_EQ(LabelOf(row.group, row.key), row.label) << "group " << row.group << ", key " << row.key;
}

TEST(KeyLabel, EveryCallGivesANewBuffer)
{
    char* first = KeyLabel(1, 11);
    char* second = KeyLabel(1, 11);
    EXPECT_NE(first, second);
    // Writing to one buffer must not show in the other; the caller frees both with delete[].
    first[0] = 'X';
    EXPECT_STREQ(second, "Shift+F12");
    delete[] first;
    delete[] second;
}
