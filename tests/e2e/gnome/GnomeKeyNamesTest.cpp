// How Trundo's keys are written among GNOME's custom shortcuts, and how
// GNOME's accelerators are compared: the table of key names, and the
// spellings GNOME's schemas and its keyboard settings use for one binding.

#include "input/GnomeKeyNames.h"
#include "input/GnomeAccelerator.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace gnome;

// Runs tables of texts through the key-name and accelerator functions and compares the results,
// with no trundo or GNOME running. The first test goes from a key's text to its entry's path, name
// and accelerator, then checks the whole set of entries; the second parses accelerators and
// compares the parsed values, not their texts.
TEST(GnomeKeyNames, EachKeyOfTrundosHasAnEntryOfItsOwnAndNoOtherTextHasOne)
{
    struct Row {
        const char* key;
        const char* id; // the entry's folder; null: no entry
        const char* accelerator;
    };
    // The match is exact: "Shift+Ctrl+F10" has an entry, while the other modifier order, a
    // lower-case f and a leading zero have none.
    const Row rows[] = {
        { "F1", "trundo-f1", "F1" },
        { "Shift+F3", "trundo-shift-f3", "<Shift>F3" },
        { "Ctrl+F12", "trundo-ctrl-f12", "<Control>F12" },
        { "Shift+Ctrl+F10", "trundo-shift-ctrl-f10", "<Shift><Control>F10" },
        { "F13", nullptr, nullptr },
        { "F0", nullptr, nullptr },
        { "F03", nullptr, nullptr },
        { "f3", nullptr, nullptr },
        { "Ctrl+Shift+F3", nullptr, nullptr },
        { "Alt+F3", nullptr, nullptr },
        { "Shift+", nullptr, nullptr },
        { "", nullptr, nullptr },
    };
    for (const Row& row : rows) {
        auto entry = EntryForKey(row.key);
        // Stops the test on a mismatch, so the lines below never read an empty entry or build a
        // path from a null id.
        ASSERT_EQ(entry.has_value(), row.id != nullptr) << row.key;
        if (!entry)
            continue;
        EXPECT_EQ(entry->path, std::string(kEntryFolder) + row.id + "/");
        EXPECT_EQ(entry->name, std::string("Trundo: ") + row.key);
        EXPECT_EQ(entry->accelerator, row.accelerator);
        EXPECT_TRUE(IsTrundoEntry(entry->path));
    }
    std::vector<std::string> every = EveryTrundoEntry();
    // Two keys sharing one path would bring the set below 48: F1 to F12, each plain, with Shift,
    // with Ctrl and with both.
    EXPECT_EQ(std::set<std::string>(every.begin(), every.end()).size(), 48u);
    // Neither the folder alone nor the trundo- name alone makes an entry Trundo's.
    EXPECT_FALSE(IsTrundoEntry(std::string(kEntryFolder) + "custom0/"));
    EXPECT_FALSE(IsTrundoEntry("/org/gnome/other/trundo-f3/"));
}

TEST(GnomeAccelerator, SpellingsOfOneBindingAreEqualAndOthersAreNot)
{
    // Modifier order, letter case and the names Control, Ctrl, Ctl and Primary all drop out in
    // parsing, which leaves two modifier bits and "f3".
    const char* shiftControlF3[] = { "<Shift><Control>F3", "<Control><Shift>f3", "<Primary><Shift>F3",
        "<shift><ctrl>F3", "<Ctl><SHIFT>F3" };
    for (const char* text : shiftControlF3) {
        auto accelerator = ParseAccelerator(text);
        ASSERT_TRUE(accelerator) << text;
        EXPECT_EQ(*accelerator, (Accelerator { kShiftModifier | kControlModifier, "f3" })) << text;
    }
    // These must parse and still differ: an extra modifier such as Mod4 has to be kept in the
    // result, since dropping it would make the binding equal to Shift+Ctrl+F3.
    const char* others[] = { "<Shift>F3", "<Shift><Control><Alt>F3", "<Super><Shift><Control>F3",
        "<Shift><Control>F13", "<Shift><Mod4><Control>F3" };
    for (const char* text : others) {
        auto accelerator = ParseAccelerator(text);
        ASSERT_TRUE(accelerator) << text;
        EXPECT_FALSE(*accelerator == (Accelerator { kShiftModifier | kControlModifier, "f3" })) << text;
    }
    // No binding at all: GNOME keeps these in the same schemas.
    const char* none[] = { "", "disabled", "<Shift>", "<Shift", "<Hyperspace>F3",
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/" };
    // An unknown modifier fails the whole text, so "<Hyperspace>F3" is not read as plain F3.
    for (const char* text : none)
        EXPECT_FALSE(ParseAccelerator(text)) << text;
}

}
