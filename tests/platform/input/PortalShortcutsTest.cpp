// The shortcuts asked of the portal: one per key and group, each with an id
// that leads back to it, a description a person understands and a trigger
// in the portal's notation.

#include "input/PortalShortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace portal;

// Checks that an index, its Shortcut and its id lead to one another, and that the texts built from
// a Shortcut are right. Fixed rows pin the exact id, description and trigger for chosen indexes,
// then a loop over the whole range takes each id back through ShortcutById. The later tests cover
// ids that must find nothing and the order of the descriptions.
TEST(PortalShortcuts, NameEveryKeyInEveryGroupOnce)
{
    struct Row {
        int index;
        const char* id;
        const char* description;
        const char* trigger;
    };
    // An index counts twelve keys per group: 26 is 2 * 12 + 2, the third key of the Ctrl group, so
    // F3 with Ctrl.
    const Row rows[] = {
        { 0, "f1", "F 1 starts the program bound to F1", "F1" },
        { 4, "f5", "F 5 starts the program bound to F5", "F5" },
        { 11, "f12", "F12 starts the program bound to F12", "F12" },
        { 16, "shift-f5", "F 5 with Shift starts the program bound to Shift+F5", "SHIFT+F5" },
        { 26, "ctrl-f3", "F 3 with Ctrl starts the program bound to Ctrl+F3", "CTRL+F3" },
        { 38, "shift-ctrl-f3", "F 3 with Shift and Ctrl starts the program bound to Shift+F3",
            "CTRL+SHIFT+F3" },
        { 47, "shift-ctrl-f12", "F12 with Shift and Ctrl starts the program bound to Shift+F12",
            "CTRL+SHIFT+F12" },
    };
    for (const Row& row : rows) {
        Shortcut shortcut = ShortcutAt(row.index);
        EXPECT_EQ(IdOf(shortcut), row.id);
        EXPECT_EQ(DescriptionOf(shortcut), row.description);
        EXPECT_EQ(PreferredTriggerOf(shortcut), row.trigger);
    }

    // A set drops duplicates, so its size equals the count only if no two shortcuts share an id.
    std::set<std::string> ids;
    for (int index = 0; index < kShortcutCount; ++index) {
        Shortcut shortcut = ShortcutAt(index);
        ids.insert(IdOf(shortcut));
        std::optional<Shortcut> found = ShortcutById(IdOf(shortcut));
        ASSERT_TRUE(found) << IdOf(shortcut);
        EXPECT_EQ(found->index, index);
        EXPECT_EQ(found->functionKey, index % 12);
    }
    EXPECT_EQ(ids.size(), size_t(kShortcutCount));
}

TEST(PortalShortcuts, OtherIdsNameNoShortcut)
{
    // Ids match exactly: numbers just out of range, capitals, modifiers in the other order and
    // stray trailing characters all fail.
    for (const char* id : { "", "f0", "f13", "F5", "alt-f3", "shift-", "ctrl-shift-f3", "f5 ", "shift-f5x" })
        EXPECT_FALSE(ShortcutById(id)) << "\"" << id << "\"";
}

// A desktop lists shortcuts by description, sorted as plain text.
TEST(PortalShortcuts, DescriptionsSortedAsTextComeInKeyOrder)
{
    std::vector<Shortcut> shortcuts;
    for (int index = 0; index < kShortcutCount; ++index)
        shortcuts.push_back(ShortcutAt(index));
    std::sort(shortcuts.begin(), shortcuts.end(),
        [](const Shortcut& a, const Shortcut& b) { return DescriptionOf(a) < DescriptionOf(b); });
    // Descriptions pad one-digit keys, as a space sorts before a digit: "F 5" comes before "F12",
    // where "F5" would not. Equal neighbours are allowed, since a key appears once per group.
    for (size_t at = 1; at < shortcuts.size(); ++at) {
        EXPECT_LE(shortcuts[at - 1].functionKey, shortcuts[at].functionKey)
            << DescriptionOf(shortcuts[at - 1]) << " sorts before " << DescriptionOf(shortcuts[at]);
    }
}
