// BPath: the full path and the leaf of what a program names.

#include "Path.h"
#include "Entry.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <string>

using testsupport::TempHome;

TEST(Path, SetToJoinsCleansAndSplitsOffTheLeaf)
{
    TempHome home;
    struct Case {
        const char* path;
        const char* leaf;
        const char* full;
        const char* leafName;
    };
    // An empty leaf adds nothing, and the root has an empty leaf name, not a null one. The lone
    // 0xe9 bytes are not valid UTF-8 and must come through unchanged.
    const Case cases[] = {
        { "/usr/bin/env", nullptr, "/usr/bin/env", "env" },
        { "/usr/bin/", nullptr, "/usr/bin", "bin" },
        { "/usr", "bin/env", "/usr/bin/env", "env" },
        { "/usr//", "./bin", "/usr/bin", "bin" },
        { "/usr", "", "/usr", "usr" },
        { "/", nullptr, "/", "" },
        { "/tmp/a b/\xe9t\xe9\n", nullptr, "/tmp/a b/\xe9t\xe9\n", "\xe9t\xe9\n" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        BPath path(row.path, row.leaf);
        ASSERT_EQ(path.InitCheck(), B_OK);
        EXPECT_STREQ(path.Path(), row.full);
        EXPECT_STREQ(path.Leaf(), row.leafName);
    }
    // The folder and the leaf are given apart, yet the result must be the mapped path of the
    // whole.
    BPath settings("/boot/home/config/settings", "trundo.prefs");
    EXPECT_EQ(std::string(settings.Path()), home.SettingsPath());
    EXPECT_STREQ(settings.Leaf(), "trundo.prefs");
}

TEST(Path, BadInputLeavesNoPath)
{
    struct Case {
        const char* path;
        const char* leaf;
    };
    // An empty path is refused even with a leaf, and an absolute leaf is refused instead of
    // replacing the path.
    const Case cases[] = { { nullptr, nullptr }, { "", nullptr }, { "", "leaf" }, { "/usr", "/bin" } };
    for (const Case& row : cases) {
        // Starts with a good path, so the nulls below show that a failed SetTo also drops the old
        // one.
        BPath path("/before");
        EXPECT_EQ(path.SetTo(row.path, row.leaf), B_BAD_VALUE);
        EXPECT_EQ(path.InitCheck(), B_BAD_VALUE);
        EXPECT_EQ(path.Path(), nullptr);
        EXPECT_EQ(path.Leaf(), nullptr);
    }
    BPath unset;
    // B_NO_INIT means never set, while B_BAD_VALUE above means that setting it failed.
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.Path(), nullptr);
    EXPECT_EQ(unset.SetTo(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(unset.SetTo(static_cast<const BEntry*>(nullptr)), B_BAD_VALUE);
}

TEST(Path, RefsAndEntriesGiveTheirPathUnmapped)
{
    TempHome home;
    // A ref holds a Linux path; it is not mapped a second time.
    entry_ref ref("/boot/home/file");
    BPath fromRef(&ref);
    EXPECT_STREQ(fromRef.Path(), "/boot/home/file");

    // An entry made from text is mapped when it is built, so BPath takes over its path as it
    // stands.
    BEntry entry("/boot/home/file");
    BPath fromEntry(&entry);
    EXPECT_EQ(std::string(fromEntry.Path()), home.Home() + "/file");

    BEntry unset;
    BPath fromUnset(&unset);
    // The status is the entry's own, not B_BAD_VALUE as for a null pointer.
    EXPECT_EQ(fromUnset.InitCheck(), B_NO_INIT);
}

TEST(Path, AppendAddsRelativeComponents)
{
    BPath path("/usr");
    EXPECT_EQ(path.Append("share/./doc"), B_OK);
    EXPECT_STREQ(path.Path(), "/usr/share/doc");
    EXPECT_STREQ(path.Leaf(), "doc");
    EXPECT_EQ(path.Append("/etc"), B_BAD_VALUE);
    EXPECT_EQ(path.Append(""), B_OK);
    // Unlike a failed SetTo, the refused "/etc" leaves the path as it was, and so does the empty
    // string.
    EXPECT_STREQ(path.Path(), "/usr/share/doc");
    path.Unset();
    // With no path to add to, "x" is not taken as a path of its own.
    EXPECT_EQ(path.Append("x"), B_NO_INIT);
    EXPECT_EQ(path.Path(), nullptr);
}
