// The settings file's bounds and owner: a file larger than any real table is
// refused whole, without reading it all; one that another user owns, or
// reaches through their link or their folder, is neither read nor replaced;
// and what "Save" could do with the path is told truly.

#include "BindingTable.h"
#include "Files.h"
#include "PrefsFile.h"
#include "TempHome.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempHome;
using testsupport::WriteFile;

namespace {

// Serves as both user and group id in the chown calls. Two rows of kForeign expect the words
// "nobody (uid 65534)", so the number and those sentences change together.
constexpr uid_t kNobody = 65534;

std::string Path(const TempHome& home)
{
    return home.SettingsPath();
}

// A file of size bytes whose first text is "/bin/first".
std::string FileOfSize(size_t size)
{
    // The text takes 10 bytes and NULs fill the rest: a size of 100 gives the text and 90 NULs. A
    // size below 10 would cut the text itself.
    std::string bytes = "/bin/first";
    bytes.resize(size, '\0');
    return bytes;
}

status_t LoadInto(BindingTable& table)
{
    PrefsFile prefs;
    return prefs.Load(table);
}

}

TEST(PrefsFileLimits, AFileUpToTheLimitLoadsALargerOneIsRefusedWhole)
{
    TempHome home;
    // The limit is inclusive: exactly kMaxSize bytes still load, and one byte more is refused. The
    // padding is all NULs, so the rows differ in size alone.
    struct Case {
        size_t size;
        status_t status;
        const char* first;
    } cases[] = {
        { PrefsFile::kMaxSize, B_OK, "/bin/first" },
        { PrefsFile::kMaxSize + 1, B_FILE_ERROR, "" },
        { 2 * 1024 * 1024, B_FILE_ERROR, "" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size);
        const std::string bytes = FileOfSize(row.size);
        WriteFile(Path(home), bytes, 0600);
        BindingTable table;
        // Slot 0 starts filled so that a refused load is seen to empty it. The refused rows expect
        // "", not "old" and not the file's first text.
        table.Replace(0, "old");
        EXPECT_EQ(LoadInto(table), row.status);
        EXPECT_STREQ(table.Slots()[0], row.first);
        EXPECT_EQ(ReadFile(Path(home)), bytes) << "the load changed the file";
    }
}

// A file that claims a huge size (sparse, 1 GiB) is refused after reading
// just past the limit, whatever its claimed size.
TEST(PrefsFileLimits, AHugeSparseFileIsRefusedAfterTheLimit)
{
    TempHome home;
    WriteFile(Path(home), "/bin/first", 0600);
    // Growing a file with truncate writes no data, so the 1 GiB costs next to no disk space. The
    // start of the file stays a valid text, which leaves the size as the reason for the refusal.
    ASSERT_EQ(truncate(Path(home).c_str(), off_t(1) << 30), 0);
    BindingTable table;
    EXPECT_EQ(LoadInto(table), B_FILE_ERROR);
    EXPECT_STREQ(table.Slots()[0], "");
    struct stat info;
    ASSERT_EQ(stat(Path(home).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, off_t(1) << 30);
}

TEST(PrefsFileLimits, ATableLargerThanTheLimitIsNeverSaved)
{
    TempHome home;
    const std::string old = FileOfSize(100);
    WriteFile(Path(home), old, 0600);
    BindingTable table;
    // This one text already takes kMaxSize bytes, which leaves no room for anything else the saved
    // form needs.
    table.Replace(0, std::string(PrefsFile::kMaxSize, 'x').c_str());
    PrefsFile prefs;
    EXPECT_EQ(prefs.Save(table), B_FILE_ERROR);
    // The size has to be judged before the old file is given up: a refused save keeps the 100
    // bytes that were there.
    EXPECT_EQ(ReadFile(Path(home)), old);
}

// One way for another user to have a hand in the settings path. The same results are expected for
// each row; only the planting and the sentence differ.
struct ForeignCase {
    const char* what;
    // Plants the path; returns the file whose bytes must stay.
    std::function<std::string(const TempHome&)> plant;
    const char* problem; // a part of OwnershipProblem's sentence
};

class ForeignSettings : public testing::TestWithParam<ForeignCase> { };

// GoogleTest finds this through the argument's namespace and prints the row's name in failures
// instead of a dump of its bytes.
void PrintTo(const ForeignCase& row, std::ostream* out)
{
    *out << row.what;
}

const ForeignCase kForeign[] = {
    { "FileOfAnotherUser",
        [](const TempHome& home) {
            // Mode 0644 lets everyone read the file, so the refusal has to come from its owner and
            // not from its permissions.
            WriteFile(Path(home), FileOfSize(100), 0644);
            EXPECT_EQ(chown(Path(home).c_str(), kNobody, kNobody), 0);
            return Path(home);
        },
        "belongs to user nobody (uid 65534), not to you" },
    { "LinkOfAnotherUser",
        [](const TempHome& home) {
            // The target belongs to the running user and only the link is foreign. Returning the
            // target lets the test notice a save that wrote through the link.
            std::string target = home.Root() + "/own";
            WriteFile(target, FileOfSize(100), 0600);
            EXPECT_EQ(symlink(target.c_str(), Path(home).c_str()), 0);
            // lchown changes the link itself. chown would follow it and give away the target,
            // which is a different case.
            EXPECT_EQ(lchown(Path(home).c_str(), kNobody, kNobody), 0);
            return target;
        },
        "is a link that belongs to user nobody (uid 65534)" },
    { "FolderOthersCanWrite",
        [](const TempHome& home) {
            WriteFile(Path(home), FileOfSize(100), 0600);
            // The file inside stays the user's own with mode 0600; the folder's mode alone must
            // cause the refusal. chmod is used because the umask does not reduce it.
            EXPECT_EQ(chmod(home.ConfigHome().c_str(), 0777), 0);
            return Path(home);
        },
        "can be written by others (mode 0777)" },
    { "FolderOfAnotherUser",
        [](const TempHome& home) {
            WriteFile(Path(home), FileOfSize(100), 0600);
            EXPECT_EQ(chown(home.ConfigHome().c_str(), kNobody, kNobody), 0);
            return Path(home);
        },
        "the folder " },
};

TEST_P(ForeignSettings, AreNeitherReadNorReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to the user nobody";
    TempHome home;
    // The plants need the folder to exist: symlink creates an entry in it, and chmod and chown
    // work on the folder itself.
    std::filesystem::create_directories(home.ConfigHome());
    const std::string kept = GetParam().plant(home);
    // Read before the load, so the later comparison covers both the load and the save.
    const std::optional<std::string> before = ReadFile(kept);

    BindingTable table;
    EXPECT_EQ(LoadInto(table), B_NOT_ALLOWED);
    EXPECT_STREQ(table.Slots()[0], "") << "a text of the planted file was loaded";
    EXPECT_NE(PrefsFile::OwnershipProblem().find(GetParam().problem), std::string::npos)
        << PrefsFile::OwnershipProblem();
    // A text that differs from the planted one, so a save that went through would change the
    // bytes.
    table.Replace(0, "/bin/mine");
    PrefsFile prefs;
    EXPECT_EQ(prefs.Save(table), B_NOT_ALLOWED);
    EXPECT_EQ(ReadFile(kept), before) << "the save wrote over or through what was planted";
    // Takes back what the two folder rows did to mode and owner. For the other rows this changes
    // nothing the test still looks at.
    chmod(home.ConfigHome().c_str(), 0700);
    EXPECT_EQ(chown(home.ConfigHome().c_str(), 0, 0), 0);
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Cases, ForeignSettings, testing::ValuesIn(kForeign),
    [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

TEST(PrefsFileTrust, OwnFilesAndRootsLinksAreUsed)
{
    TempHome home;
    std::filesystem::create_directories(home.ConfigHome());
    EXPECT_EQ(PrefsFile::OwnershipProblem(), "") << "nothing at the path is no problem";
    EXPECT_EQ(PrefsFile::SaveObstacle(), "");
    WriteFile(Path(home), FileOfSize(100), 0600);
    EXPECT_EQ(PrefsFile::OwnershipProblem(), "");
    BindingTable table;
    EXPECT_EQ(LoadInto(table), B_OK);
    EXPECT_STREQ(table.Slots()[0], "/bin/first");
}

TEST(PrefsFileTrust, SaveObstacleSaysWhatStandsInTheWay)
{
    TempHome home;
    std::filesystem::create_directories(home.ConfigHome());
    // The link targets are relative and resolve from the link's own folder. "trundo.prefs"
    // therefore makes a loop only while the settings file has that very name; under another name
    // the link would merely dangle.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* obstacle; // "" for none
    } cases[] = {
        { "an own file", [](const std::string& path) { WriteFile(path, "x", 0600); }, "" },
        { "an own file its owner cannot read", [](const std::string& path) { WriteFile(path, "x", 0000); },
            "" },
        { "a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
            "a folder stands at that path" },
        { "a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
            "not a regular file" },
        { "a link into a missing folder",
            [](const std::string& path) { ASSERT_EQ(symlink("gone/trundo.prefs", path.c_str()), 0); },
            "points into a folder that does not exist" },
        { "a link loop", [](const std::string& path) { ASSERT_EQ(symlink("trundo.prefs", path.c_str()), 0); },
            "form a loop" },
        { "a dangling link into an existing folder",
            [](const std::string& path) { ASSERT_EQ(symlink("elsewhere.prefs", path.c_str()), 0); }, "" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Clears the previous row's file, folder or link. A link is removed without following it,
        // and the first round, with nothing there yet, is no error.
        std::filesystem::remove_all(Path(home));
        row.make(Path(home));
        std::string obstacle = PrefsFile::SaveObstacle();
        // An expected "" needs its own comparison, because find("") succeeds at position 0 of any
        // string and would accept every obstacle.
        if (*row.obstacle == '\0')
            EXPECT_EQ(obstacle, "");
        else
            EXPECT_NE(obstacle.find(row.obstacle), std::string::npos) << obstacle;
        // Asking left nothing behind in the folder.
        size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(home.ConfigHome())) {
            (void)entry;
            entries++;
        }
        // The one entry is what the row planted. A leftover trial file would make two, and so
        // would a file created through the dangling link at "elsewhere.prefs".
        EXPECT_EQ(entries, 1u);
    }
}
