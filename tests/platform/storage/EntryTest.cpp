// BEntry and get_ref_for_path on real files, folders and links.

#include "Entry.h"
#include "Files.h"
#include "Path.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempHome;

namespace {

// SetUp builds the same small tree of files, folders and links for each test. GoogleTest makes a
// new fixture object per test, so what one test adds to the folder is not seen by the next.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At() builds on m_folder, so this has to be set before the first At() call.
        m_folder = m_home.Root() + "/entries";
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
        testsupport::WriteFile(At("file"), "content");
        ASSERT_EQ(mkdir(At("folder").c_str(), 0700), 0);
        // A relative link text is resolved from the folder that holds the link, not from the
        // working directory, so plain "file" reaches At("file").
        ASSERT_EQ(symlink("file", At("link").c_str()), 0);
        ASSERT_EQ(symlink(At("file").c_str(), At("absolute link").c_str()), 0);
        ASSERT_EQ(symlink("link", At("link to link").c_str()), 0);
        ASSERT_EQ(symlink("./folder/../missing", At("dangling").c_str()), 0);
        ASSERT_EQ(symlink("folder", At("folder link").c_str()), 0);
        // symlink() does not look at its target, so this link can name "loop b" before that
        // exists. The two then point at each other without end.
        ASSERT_EQ(symlink("loop b", At("loop a").c_str()), 0);
        ASSERT_EQ(symlink("loop a", At("loop b").c_str()), 0);
    }

    std::string At(const std::string& name) const { return m_folder + "/" + name; }

    TempHome m_home;
    std::string m_folder;
};

}

// Without traversal a link is an entry of its own and exists even when it dangles or loops. With
// traversal the entry is what the last link names, which may be missing and still be valid.
TEST_F(EntryTest, TraverseFollowsOnlyWhenAsked)
{
    struct Case {
        const char* name;
        bool traverse;
        status_t status;
        bool exists;
        const char* path; // below the folder; null when the entry names none
    };
    // The traversed "dangling" row shows how link text joins the folder: from
    // "./folder/../missing" the leading "./" goes, but "folder/.." stays as written. A traversed
    // loop has no end to name, so it is the one row with an error and a null path.
    const Case cases[] = {
        { "file", false, B_OK, true, "file" },
        { "file", true, B_OK, true, "file" },
        { "link", false, B_OK, true, "link" },
        { "link", true, B_OK, true, "file" },
        { "absolute link", true, B_OK, true, "file" },
        { "link to link", false, B_OK, true, "link to link" },
        { "link to link", true, B_OK, true, "file" },
        { "dangling", false, B_OK, true, "dangling" },
        { "dangling", true, B_OK, false, "folder/../missing" },
        { "folder link", true, B_OK, true, "folder" },
        { "folder", false, B_OK, true, "folder" },
        { "missing", false, B_OK, false, "missing" },
        { "missing", true, B_OK, false, "missing" },
        { "loop a", false, B_OK, true, "loop a" },
        { "loop a", true, B_BAD_VALUE, false, nullptr },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.name) + (row.traverse ? ", traversed" : ", not traversed"));
        BEntry entry(At(row.name).c_str(), row.traverse);
        EXPECT_EQ(entry.InitCheck(), row.status);
        EXPECT_EQ(entry.Exists(), row.exists);
        BPath path;
        entry_ref ref;
        if (row.path) {
            ASSERT_EQ(entry.GetPath(&path), B_OK);
            EXPECT_EQ(std::string(path.Path()), At(row.path));
            ASSERT_EQ(entry.GetRef(&ref), B_OK);
            EXPECT_EQ(ref, entry_ref(At(row.path)));

            // The same entry made from the ref it gave.
            BEntry again(&ref, row.traverse);
            // The ref already names the end of the links, so following it again must change
            // nothing: for traversed "dangling" it names the missing target, and Exists() stays
            // false.
            EXPECT_EQ(again.Exists(), row.exists);
        } else {
            EXPECT_NE(entry.GetPath(&path), B_OK);
            EXPECT_NE(entry.GetRef(&ref), B_OK);
        }
    }
}

// One BEntry is asked three times while the file is made and removed behind it, so an answer
// remembered from an earlier call would fail.
TEST_F(EntryTest, ExistsLooksAtTheFileSystemEachTime)
{
    BEntry entry(At("later").c_str());
    EXPECT_FALSE(entry.Exists());
    testsupport::WriteFile(At("later"), "");
    EXPECT_TRUE(entry.Exists());
    ASSERT_EQ(unlink(At("later").c_str()), 0);
    EXPECT_FALSE(entry.Exists());
}

// The status tells the two cases apart: B_NO_INIT when nothing was ever set, B_BAD_VALUE when a
// useless path or ref was given.
TEST_F(EntryTest, UnsetAndInvalidEntriesNameNothing)
{
    BEntry unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_FALSE(unset.Exists());
    BPath path;
    EXPECT_EQ(unset.GetPath(&path), B_NO_INIT);

    // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
    // the list without a common type.
    for (const char* bad : { static_cast<const char*>(nullptr), "" }) {
        BEntry entry(bad);
        EXPECT_EQ(entry.InitCheck(), B_BAD_VALUE);
        EXPECT_FALSE(entry.Exists());
    }
    // The cast picks the entry_ref constructor, since a bare nullptr would fit the path
    // constructor as well.
    BEntry fromNull(static_cast<const entry_ref*>(nullptr));
    EXPECT_EQ(fromNull.InitCheck(), B_BAD_VALUE);
    entry_ref unsetRef;
    BEntry fromUnsetRef(&unsetRef);
    EXPECT_EQ(fromUnsetRef.InitCheck(), B_BAD_VALUE);
}

TEST_F(EntryTest, NamesWithAnyBytesAreKept)
{
    // The last two bytes are not valid UTF-8, so any conversion or cleaning of the name would
    // change it.
    std::string name = "line\nfeed, space and \xff\xfe";
    testsupport::WriteFile(At(name), "x");
    BEntry entry(At(name).c_str());
    EXPECT_TRUE(entry.Exists());
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    EXPECT_EQ(ref.path, At(name));
    // This is the start of the real name, so finding it would mean that names are cut or matched
    // by prefix.
    BEntry other(At("line\nfeed").c_str());
    EXPECT_FALSE(other.Exists());
}

TEST_F(EntryTest, GetRefForPathNeedsOnlyTheFolder)
{
    struct Case {
        const char* path; // below the folder, or as it stands when absolute
        status_t status;
        const char* refPath; // below the folder
    };
    const Case cases[] = {
        { "file", B_OK, "file" },
        { "link", B_OK, "link" }, // the link itself, not its target
        { "not yet there", B_OK, "not yet there" },
        { "folder/./new", B_OK, "folder/new" },
        { "no folder/file", B_ENTRY_NOT_FOUND, nullptr },
        { "file/inside", B_NOT_A_DIRECTORY, nullptr },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        // The ref starts with a known path, so a failing call that still writes to it is caught by
        // the comparison below.
        entry_ref ref(At("untouched"));
        EXPECT_EQ(get_ref_for_path(At(row.path).c_str(), &ref), row.status);
        EXPECT_EQ(ref.path, row.refPath ? At(row.refPath) : At("untouched"));
    }
    entry_ref ref;
    EXPECT_EQ(get_ref_for_path(nullptr, &ref), B_BAD_VALUE);
    EXPECT_EQ(get_ref_for_path("", &ref), B_BAD_VALUE);
    EXPECT_EQ(get_ref_for_path("/", &ref), B_OK);
    EXPECT_EQ(ref.path, "/");
    // A platform path comes back as the real path below the temporary home, not as it was given.
    EXPECT_EQ(get_ref_for_path("/boot/home/config/settings/trundo.prefs", &ref), B_OK);
    EXPECT_EQ(ref.path, m_home.SettingsPath());
}
