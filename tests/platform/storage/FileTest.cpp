// BFile on real files: the open modes, reading and writing, the size, and
// what happens to the descriptor.

#include "File.h"
#include "Entry.h"
#include "Files.h"
#include "Process.h"
#include "TempHome.h"
#include "Wait.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempHome;

namespace {

// How many of this process's descriptors are open on path.
int DescriptorsOn(const std::string& path)
{
    // Each entry in /proc/self/fd is a symlink to what that descriptor has open, so the links
    // whose target equals path are the ones counted. The comparison is plain text: path must be
    // absolute and reach the file through no symlink, or it never matches the name the kernel
    // gives.
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    // The tests expect 0 or 1, so -1 makes them fail when /proc cannot be read, where 0 would pass
    // for a closed file.
    if (!folder)
        return -1;
    while (dirent* entry = readdir(folder)) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target);
        // readlink adds no terminating nul, so length sets the end of the string. "." and ".." are
        // not links and give -1, which this skips.
        if (length > 0 && std::string(target, size_t(length)) == path)
            count++;
    }
    closedir(folder);
    return count;
}

// gtest builds a new fixture for each test, so files made under At() in one test are not shared
// through the fixture with the next.
class FileTest : public ::testing::Test {
protected:
    std::string At(const std::string& name) const { return m_home.Root() + "/" + name; }

    TempHome m_home;
};

}

TEST_F(FileTest, OpenModesDoWhatTheySay)
{
    // The two optionals keep a missing file apart from an empty one, so an open that fails but
    // still leaves an empty file behind does not match nullopt.
    struct Case {
        const char* name;
        std::optional<std::string> before; // nullopt: no file there
        uint32 mode;
        status_t status;
        const char* write; // written after a good open, when not null
        std::optional<std::string> after; // the file afterwards; nullopt: still missing
    };
    // Without B_ERASE_FILE the old bytes stay: "NEW" replaces the first three of "old content" and
    // leaves " content". With it the file is emptied first, so "new" is all that remains. 0x3 is
    // none of the three access modes, and the refusal must leave the content alone.
    const Case cases[] = {
        { "read an existing file", "old content", B_READ_ONLY, B_OK, nullptr, "old content" },
        { "read a missing file", std::nullopt, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr, std::nullopt },
        { "write a missing file", std::nullopt, B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr, std::nullopt },
        { "create a missing file", std::nullopt, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "new", "new" },
        { "write over the start", "old content", B_WRITE_ONLY, B_OK, "NEW", "NEW content" },
        { "erase and write", "old content", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, "new", "new" },
        { "append", "old content", B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "+new", "old content+new" },
        { "read and write", "old content", B_READ_WRITE, B_OK, "NEW", "NEW content" },
        { "only a new file, none there", std::nullopt, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK,
            "new", "new" },
        { "only a new file, one there", "old content", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
            B_FILE_EXISTS, nullptr, "old content" },
        { "no such access mode", "old content", 0x3, B_BAD_VALUE, nullptr, "old content" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::string path = At("file");
        // All rows use the same path, so the file left by the row before has to go first. The
        // result is ignored because there may be none.
        unlink(path.c_str());
        if (row.before)
            testsupport::WriteFile(path, *row.before);
        {
            // The inner block destroys the BFile before the content is compared, so the check sees
            // the file as it is after closing.
            BFile file(path.c_str(), row.mode);
            ASSERT_EQ(file.InitCheck(), row.status);
            if (row.write) {
                EXPECT_EQ(file.Write(row.write, strlen(row.write)), ssize_t(strlen(row.write)));
            }
        }
        EXPECT_EQ(testsupport::ReadFile(path), row.after);
    }
}

TEST_F(FileTest, OnlyRegularFilesOpen)
{
    ASSERT_EQ(mkdir(At("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    // The link's target is relative and is resolved from the link's own folder, so it names the
    // folder made above.
    ASSERT_EQ(symlink("folder", At("folder link").c_str()), 0);
    struct Case {
        const char* name;
        uint32 mode;
        status_t status;
    };
    // A plain read-only open of a folder succeeds on Linux, so those rows need a check of the type
    // and not just open's own error. The B_READ_WRITE row matters because Linux opens a FIFO both
    // ways without blocking: there the danger is a wrong success, not a hang.
    const Case cases[] = {
        { "folder", B_READ_ONLY, B_IS_A_DIRECTORY },
        { "folder", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_IS_A_DIRECTORY },
        { "folder link", B_READ_ONLY, B_IS_A_DIRECTORY },
        { "fifo", B_READ_ONLY, B_BAD_TYPE },
        { "fifo", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_BAD_TYPE },
        { "fifo", B_READ_WRITE, B_BAD_TYPE },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.name) + " with mode " + std::to_string(row.mode));
        // A FIFO would block a careless open for good: open in a child that is
        // killed if it does not come back.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            BFile file(At(row.name).c_str(), row.mode);
            // _exit skips destructors and exit handlers, so the child does not clean up its copy
            // of the fixture or run on into gtest. The exit code is all that the parent learns.
            _exit(file.InitCheck() == row.status ? 0 : 1);
        }
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, so WaitUntil can poll it. The
        // call that returns the child's id also reaps it and fills status.
        bool ended = testsupport::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            kill(child, SIGKILL);
            // The killed child is reaped here because FAIL leaves the test at once and nothing
            // later would collect it.
            waitpid(child, &status, 0);
            FAIL() << "opening " << row.name << " never returned";
        }
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED comes first and a crash
        // of the child counts as a failure too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wrong status for " << row.name;
    }
}

TEST_F(FileTest, ReadWriteAndSize)
{
    std::string path = At("bytes");
    BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    // Starting at -1 shows that the 0 expected below was really stored by GetSize.
    off_t size = -1;
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 0);

    // The length is given because the string constructor would otherwise stop at the nul and keep
    // only "with". The 16 bytes are 4 + 1 + 3 + 1 + 1 + 6.
    std::string bytes("with\0nul\n\xff bytes", 16);
    EXPECT_EQ(file.Write(bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, off_t(bytes.size()));
    // The file is still open here, so this passes only if Write hands its bytes to the system at
    // once and does not hold them until closing.
    EXPECT_EQ(testsupport::ReadFile(path), bytes);

    // A second object has its own position and starts at byte 0, while the position of file is at
    // 16 after its write.
    BFile reader(path.c_str(), B_READ_ONLY);
    char buffer[64];
    // A read past the end gives what there is, then nothing.
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), ssize_t(bytes.size()));
    EXPECT_EQ(std::string(buffer, bytes.size()), bytes);
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
    // Writing a file opened for reading fails and reports it.
    EXPECT_LT(reader.Write("x", 1), 0);
    EXPECT_EQ(testsupport::ReadFile(path), bytes);

    BFile writer(path.c_str(), B_WRITE_ONLY);
    EXPECT_LT(writer.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(file.GetSize(nullptr), B_BAD_VALUE);
}

TEST_F(FileTest, UnsetFileRefusesEverything)
{
    std::string path = At("bytes");
    testsupport::WriteFile(path, "abc");
    BFile file(path.c_str(), B_READ_WRITE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    file.Unset();
    BFile never;
    // A file that was open once and one that never was must behave alike, so both go through the
    // same checks.
    for (BFile* unset : { &file, &never }) {
        char buffer[4];
        off_t size = 0;
        EXPECT_EQ(unset->InitCheck(), B_NO_INIT);
        EXPECT_EQ(unset->Read(buffer, sizeof buffer), B_NO_INIT);
        EXPECT_EQ(unset->Write("x", 1), B_NO_INIT);
        EXPECT_EQ(unset->GetSize(&size), B_NO_INIT);
    }
    // The "x" written after Unset must not have reached the file that was open before.
    EXPECT_EQ(testsupport::ReadFile(path), "abc");
    // The cast chooses the overload, since a bare nullptr fits both the path and the ref version.
    // Bad arguments give B_BAD_VALUE, not the B_NO_INIT of an object without a file.
    EXPECT_EQ(file.SetTo(static_cast<const char*>(nullptr), B_READ_ONLY), B_BAD_VALUE);
    EXPECT_EQ(file.SetTo("", B_READ_ONLY), B_BAD_VALUE);
    EXPECT_EQ(file.SetTo(static_cast<const entry_ref*>(nullptr), B_READ_ONLY), B_BAD_VALUE);
}

TEST_F(FileTest, OpensByRefAndByPlatformPath)
{
    // Linux allows any byte in a name except the slash and the nul. The newline and the 0xff,
    // which is not valid UTF-8, show that the ref carries the name unchanged.
    std::string name = At("odd \n name \xff");
    testsupport::WriteFile(name, "by ref");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(name.c_str(), &ref), B_OK);
    BFile byRef(&ref, B_READ_ONLY);
    ASSERT_EQ(byRef.InitCheck(), B_OK);
    char buffer[16];
    EXPECT_EQ(byRef.Read(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "by ref");

    // The file is opened by its platform path but looked up by its Linux path, which proves where
    // the mapping put it.
    BFile settings("/boot/home/config/settings/some.prefs", B_WRITE_ONLY | B_CREATE_FILE);
    ASSERT_EQ(settings.InitCheck(), B_OK);
    EXPECT_EQ(settings.Write("s", 1), 1);
    EXPECT_EQ(testsupport::ReadFile(m_home.ConfigHome() + "/some.prefs"), "s");
    BFile home("/boot/home/notes", B_WRITE_ONLY | B_CREATE_FILE);
    ASSERT_EQ(home.InitCheck(), B_OK);
    EXPECT_TRUE(testsupport::Exists(m_home.Home() + "/notes"));
}

TEST_F(FileTest, DescriptorIsClosedBySetToUnsetAndDestructor)
{
    std::string path = At("bytes");
    testsupport::WriteFile(path, "abc");
    // Starting from 0 means that each count below comes from the BFile alone.
    ASSERT_EQ(DescriptorsOn(path), 0);
    {
        BFile file(path.c_str(), B_READ_ONLY);
        EXPECT_EQ(DescriptorsOn(path), 1);
        file.SetTo(path.c_str(), B_READ_ONLY);
        // Still 1 and not 2: the second SetTo has to close the first descriptor even though the
        // path is the same.
        EXPECT_EQ(DescriptorsOn(path), 1);
        file.Unset();
        EXPECT_EQ(DescriptorsOn(path), 0);
        file.SetTo(path.c_str(), B_READ_ONLY);
        EXPECT_EQ(DescriptorsOn(path), 1);
        // A failed SetTo closes the file opened before.
        EXPECT_NE(file.SetTo(At("missing").c_str(), B_READ_ONLY), B_OK);
        EXPECT_EQ(DescriptorsOn(path), 0);
        // Opened once more so that the destructor has a descriptor to close; otherwise the last
        // count would be 0 whatever it did.
        file.SetTo(path.c_str(), B_READ_ONLY);
    }
    EXPECT_EQ(DescriptorsOn(path), 0);
}

TEST_F(FileTest, LaunchedProgramsDoNotInheritTheDescriptor)
{
    std::string ours = At("ours");
    std::string inherited = At("inherited");
    testsupport::WriteFile(ours, "x");
    testsupport::WriteFile(inherited, "x");
    BFile file(ours.c_str(), B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    // A plain descriptor without close-on-exec shows that the child's list
    // would show ours if it were inherited.
    int plain = open(inherited.c_str(), O_RDONLY);
    ASSERT_GE(plain, 0);
    std::string listing = At("listing");
    // /proc/self is the process that looks, so this lists the descriptors of a program started
    // while both files are open. ls -l prints the target of each link, which is what the searches
    // below look for.
    testsupport::Process lister({ "/bin/sh", "-c", "ls -l /proc/self/fd/" }, {}, listing);
    std::optional<int> status = lister.Wait(std::chrono::seconds(10));
    // Closed before the assertion, which may leave the test.
    close(plain);
    // An empty optional does not equal 0, so a timeout fails here just like a bad exit code.
    ASSERT_EQ(status, 0) << "the listing never finished";
    std::string text = testsupport::ReadFile(listing).value_or("");
    EXPECT_NE(text.find(inherited), std::string::npos) << text;
    EXPECT_EQ(text.find(ours), std::string::npos) << text;
}
