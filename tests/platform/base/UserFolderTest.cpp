// The per-user folder: the cache folder that holds it when there is no
// runtime folder must be the user's own, and once checked the folder is
// reached through its descriptor, so that one swapped in at its path is
// never used.

#include "base/UserFolder.h"

#include "Files.h"
#include "TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempHome;

TEST(UserFolder, AFolderSwappedInAtThePathIsNeverUsed)
{
    TempHome home;
    // This first call is the one that checks the folder. The second call below must lead to the
    // same folder, although its path will name a different one by then.
    std::optional<std::string> folder = base::UserFolder();
    ASSERT_TRUE(folder);
    const std::string path = home.RuntimeHome() + "/app-roster";
    // The returned string leads through a descriptor, so ShownPath turns it back into the path
    // that a user would recognise.
    EXPECT_EQ(base::ShownPath(*folder), path);

    // Someone moves the checked folder away and puts their own in its place.
    const std::string moved = home.RuntimeHome() + "/moved";
    // A rename keeps the folder itself, so an open descriptor still leads to it under its new
    // name. The mkdir then makes a different folder at the old path, with an owner and mode that a
    // check by path alone would accept.
    ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    std::optional<std::string> again = base::UserFolder();
    ASSERT_TRUE(again);
    // Writing through the returned string and then looking in both places tells which of the two
    // folders it really leads to.
    testsupport::WriteFile(*again + "/probe", "x", 0600);
    EXPECT_TRUE(testsupport::Exists(moved + "/probe")) << "the file did not go into the checked folder";
    EXPECT_FALSE(testsupport::Exists(path + "/probe")) << "the file went into the folder swapped in";
}

TEST(UserFolder, ACacheFolderOthersCanChangeIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the cache folder to the user nobody";
    // Each row spoils the cache folder in one way. "said" is a part of the message expected on
    // stderr, and a null one means that the folder must be accepted.
    struct Case {
        const char* what;
        std::function<void(const std::string& cache, const std::string& root)> spoil;
        const char* said;
    } cases[] = {
        { "writable by others",
            [](const std::string& cache, const std::string&) { chmod(cache.c_str(), 0777); },
            "can be written by others (mode 0777)" },
        { "writable by others but sticky",
            [](const std::string& cache, const std::string&) { chmod(cache.c_str(), 01777); }, nullptr },
        { "another user's",
            [](const std::string& cache, const std::string&) {
                EXPECT_EQ(chown(cache.c_str(), 65534, 65534), 0);
            },
            "belongs to uid 65534" },
        { "another user's link",
            [](const std::string& cache, const std::string& root) {
                // The real folder keeps its owner and its mode 0700, so only the link gives a
                // reason to refuse. lchown changes the link itself, where chown would follow it to
                // the folder.
                std::string real = root + "/real-cache";
                ASSERT_EQ(rename(cache.c_str(), real.c_str()), 0);
                ASSERT_EQ(symlink(real.c_str(), cache.c_str()), 0);
                ASSERT_EQ(lchown(cache.c_str(), 65534, 65534), 0);
            },
            "is a link that belongs to uid 65534" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        TempHome home;
        // With no runtime folder set, UserFolder has to fall back on the cache folder, which is
        // the one the row spoils.
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::create_directories(home.CacheHome());
        // The umask affects the mode of a newly made folder; an exact 0700 leaves the row's change
        // as the one thing that can matter.
        chmod(home.CacheHome().c_str(), 0700);
        row.spoil(home.CacheHome(), home.Root());
        testing::internal::CaptureStderr();
        std::optional<std::string> folder = base::UserFolder();
        std::string said = testing::internal::GetCapturedStderr();
        if (row.said == nullptr) {
            EXPECT_TRUE(folder) << said;
        } else {
            EXPECT_FALSE(folder);
            // The message must give both the reason and the folder's path, so that the user knows
            // what to mend.
            EXPECT_NE(said.find(row.said), std::string::npos) << said;
            EXPECT_NE(said.find(home.CacheHome()), std::string::npos) << said;
        }
    }
}
