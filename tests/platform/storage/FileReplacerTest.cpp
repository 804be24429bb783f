// FileReplacer: whole-file replacement that never leaves a half-written or
// missing file, on real files, links and failures.

#include "FileReplacer.h"
#include "Files.h"
#include "TempHome.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ModeOf;
using testsupport::NamesIn;
using testsupport::TempHome;

namespace {

// The result of Write() is dropped on purpose: a replacer that failed earlier reports it again
// from Commit(), so the one returned status covers opening, writing and committing.
status_t Replace(const std::string& path, const std::string& bytes)
{
    FileReplacer replacer(path.c_str());
    replacer.Write(bytes.data(), bytes.size());
    return replacer.Commit();
}

// The work folder starts out empty, so tests can compare NamesIn(m_folder) with an exact set of
// names. A temporary file left behind shows up as one name too many.
class FileReplacerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_home.Root() + "/work";
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
    }
    std::string At(const std::string& name) const { return m_folder + "/" + name; }

    TempHome m_home;
    std::string m_folder;
};

}

TEST_F(FileReplacerTest, ReplacesTheWholeContent)
{
    struct Case {
        const char* name;
        // nullopt means that no file exists beforehand, which is not the same as an empty one.
        std::optional<std::string> before;
        std::string after;
    };
    // The last row passes its length, 6, because the text starts with a zero byte: without it the
    // string would end there and be empty. The six bytes also include a zero at the end.
    const Case cases[] = {
        { "new file", std::nullopt, "fresh" },
        { "longer content", "short", "a good deal longer" },
        { "shorter content is cut", "a good deal longer", "short" },
        { "empty content", "something", "" },
        { "any bytes", "x", std::string("\0\n\xff\x80 \0", 6) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left. The result is ignored because there is nothing to
        // remove in the first row.
        unlink(At("file").c_str());
        if (row.before)
            testsupport::WriteFile(At("file"), *row.before);
        EXPECT_EQ(Replace(At("file"), row.after), B_OK);
        EXPECT_EQ(testsupport::ReadFile(At("file")), row.after);
        EXPECT_EQ(NamesIn(m_folder), std::set<std::string> { "file" });
    }
}

// A replacement can end without a commit in two ways, by destruction and by Abandon(). Both must
// leave the old content and remove the waiting file.
TEST_F(FileReplacerTest, OldFileStaysUntilCommitAndWhenAbandoned)
{
    testsupport::WriteFile(At("file"), "old");
    {
        FileReplacer replacer(At("file").c_str());
        ASSERT_EQ(replacer.InitCheck(), B_OK);
        EXPECT_EQ(replacer.Write("new content", 11), 11);
        EXPECT_EQ(testsupport::ReadFile(At("file")), "old");
        EXPECT_EQ(NamesIn(m_folder).size(), 2u) << "the new content waits in a file of its own";
    }
    // The replacer went out of scope uncommitted just above, so its destructor has done the
    // removing.
    EXPECT_EQ(testsupport::ReadFile(At("file")), "old");
    EXPECT_EQ(NamesIn(m_folder), std::set<std::string> { "file" });

    FileReplacer replacer(At("file").c_str());
    replacer.Write("new", 3);
    replacer.Abandon();
    // After Abandon() the object is back in the unset state, so later calls fail with B_NO_INIT
    // instead of reaching the file.
    EXPECT_EQ(replacer.InitCheck(), B_NO_INIT);
    EXPECT_EQ(replacer.Write("x", 1), B_NO_INIT);
    EXPECT_EQ(replacer.Commit(), B_NO_INIT);
    EXPECT_EQ(testsupport::ReadFile(At("file")), "old");
    EXPECT_EQ(NamesIn(m_folder), std::set<std::string> { "file" });
}

TEST_F(FileReplacerTest, CommitEndsTheReplacement)
{
    FileReplacer replacer(At("file").c_str());
    replacer.Write("one", 3);
    EXPECT_EQ(replacer.Commit(), B_OK);
    EXPECT_EQ(replacer.InitCheck(), B_NO_INIT);
    EXPECT_EQ(replacer.Write("two", 3), B_NO_INIT);
    EXPECT_EQ(replacer.Commit(), B_NO_INIT);
    // The refused "two" must not have reached the file, neither through Write() nor through the
    // second Commit().
    EXPECT_EQ(testsupport::ReadFile(At("file")), "one");

    // The same replacer serves another replacement.
    ASSERT_EQ(replacer.SetTo(At("file").c_str()), B_OK);
    replacer.Write("two", 3);
    EXPECT_EQ(replacer.Commit(), B_OK);
    EXPECT_EQ(testsupport::ReadFile(At("file")), "two");
}

TEST_F(FileReplacerTest, ModeIsKeptWithOwnerReadAndWriteAndNewFilesArePrivate)
{
    struct Case {
        std::optional<mode_t> before;
        mode_t after;
    };
    // A file its owner could not read or write back would be lost to the
    // next load: those two bits are always added, nothing else changes.
    const Case cases[] = { { std::nullopt, 0600 }, { 0644, 0644 }, { 0640, 0640 }, { 0755, 0755 },
        { 0400, 0600 }, { 0000, 0600 }, { 0044, 0644 }, { 0200, 0600 }, { 0440, 0640 } };
    // With a mask of 0 the old files get exactly the modes of the table, and the mask cannot hide
    // bits that the replacer wrongly grants. The mask belongs to the whole process, so it is put
    // back after the loop.
    mode_t oldMask = umask(0);
    for (const Case& row : cases) {
        // to_string writes the mode in decimal, so a failure at 0644 is traced as 420.
        SCOPED_TRACE(row.before ? std::to_string(*row.before) : "no file");
        unlink(At("file").c_str());
        if (row.before)
            testsupport::WriteFile(At("file"), "old", int(*row.before));
        EXPECT_EQ(Replace(At("file"), "new"), B_OK);
        EXPECT_EQ(ModeOf(At("file")), row.after);
    }
    umask(oldMask);
}

TEST_F(FileReplacerTest, OwnerIsKeptWhereAllowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    testsupport::WriteFile(At("file"), "old");
    // The test runs as root here, so a newly created file would belong to user 0. Finding 65534
    // afterwards shows that the owner was carried over to the replacement.
    ASSERT_EQ(chown(At("file").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Replace(At("file"), "new"), B_OK);
    struct stat info;
    ASSERT_EQ(stat(At("file").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// Replacing through a link must change the file at its end. A rename over the link's own path
// would turn the link into a plain file and leave the target old.
TEST_F(FileReplacerTest, LinkKeepsPointingAtItsReplacedTarget)
{
    // The target lies in another folder than the link, so link text wrongly resolved from the
    // working directory misses it, and leftovers can be looked for in both folders.
    std::string elsewhere = m_home.Root() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    testsupport::WriteFile(elsewhere + "/target", "old", 0640);
    struct Case {
        const char* name;
        std::string linkText;
    };
    const Case cases[] = {
        { "relative", "../elsewhere/target" },
        { "absolute", elsewhere + "/target" },
        { "through a second link", "second" },
    };
    // Made once for all rows; the third row reaches the target in two steps, from "link" to
    // "second" to "../elsewhere/target".
    ASSERT_EQ(symlink("../elsewhere/target", At("second").c_str()), 0);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        unlink(At("link").c_str());
        ASSERT_EQ(symlink(row.linkText.c_str(), At("link").c_str()), 0);
        // The target stays from row to row, so each row writes different bytes; otherwise the
        // content of the row before could pass for a success.
        std::string bytes = std::string("new through ") + row.name;
        EXPECT_EQ(Replace(At("link"), bytes), B_OK);

        struct stat info;
        // lstat() looks at the link itself, where stat() would follow it and report a regular file
        // either way.
        ASSERT_EQ(lstat(At("link").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
        char text[4096];
        ssize_t length = readlink(At("link").c_str(), text, sizeof text);
        // readlink() adds no terminating zero, so the length is needed. On failure it returns -1,
        // which is raised to 0 here, so the comparison fails on an empty string instead of reading
        // a huge size.
        EXPECT_EQ(std::string(text, size_t(std::max<ssize_t>(length, 0))), row.linkText);
        EXPECT_EQ(testsupport::ReadFile(elsewhere + "/target"), bytes);
        // The mode was set once before the loop, so it has to survive each replacement in turn.
        EXPECT_EQ(ModeOf(elsewhere + "/target"), 0640u);
        EXPECT_EQ(NamesIn(elsewhere), std::set<std::string> { "target" });
        EXPECT_EQ(NamesIn(m_folder), (std::set<std::string> { "link", "second" }));
    }
}

TEST_F(FileReplacerTest, DanglingLinkGetsTheFileItNamesAndStays)
{
    std::string elsewhere = m_home.Root() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string linkText;
        std::string created; // where the new file must appear
    };
    const Case cases[] = {
        { "relative", "../elsewhere/new", elsewhere + "/new" },
        { "absolute", elsewhere + "/new", elsewhere + "/new" },
        { "through a second, dangling link", "second", elsewhere + "/second-target" },
    };
    // This link dangles too, so the third row has to go through two links before it comes to the
    // name to create.
    ASSERT_EQ(symlink("../elsewhere/second-target", At("second").c_str()), 0);
    // Without a mask, the 0600 expected below can come only from the replacer.
    mode_t oldMask = umask(0);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        unlink(At("link").c_str());
        // The first two rows create the same file, so it has to go for the link to dangle again.
        unlink(row.created.c_str());
        ASSERT_EQ(symlink(row.linkText.c_str(), At("link").c_str()), 0);
        std::string bytes = std::string("created through ") + row.name;
        EXPECT_EQ(Replace(At("link"), bytes), B_OK);

        char text[4096];
        ssize_t length = readlink(At("link").c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text, size_t(std::max<ssize_t>(length, 0))), row.linkText)
            << "the link changed";
        // Read through the link here and by its direct path next: together they show that the file
        // was made at the place the link names.
        EXPECT_EQ(testsupport::ReadFile(At("link")), bytes) << "the link does not reach the new file";
        EXPECT_EQ(testsupport::ReadFile(row.created), bytes);
        EXPECT_EQ(ModeOf(row.created), 0600u);
        EXPECT_EQ(NamesIn(m_folder), (std::set<std::string> { "link", "second" }));
    }
    umask(oldMask);
}

TEST_F(FileReplacerTest, RefusesWhatIsNoFileWithoutHarm)
{
    testsupport::WriteFile(At("plain"), "plain file");
    ASSERT_EQ(mkdir(At("folder").c_str(), 0700), 0);
    testsupport::WriteFile(At("folder/inside"), "kept");
    // A dangling link whose target's folder is missing: nothing to create in.
    ASSERT_EQ(symlink("no folder/nothing here", At("dangling").c_str()), 0);
    // A link that names itself, so following it never ends and must be given up with B_LINK_LIMIT.
    ASSERT_EQ(symlink("loop", At("loop").c_str()), 0);
    ASSERT_EQ(symlink("folder", At("folder link").c_str()), 0);
    // Opening a FIFO can wait until its other end is opened too, so a replacer that tried it could
    // hang instead of failing.
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        status_t status;
    };
    // A link to a folder gives the same status as the folder, since links are followed first. The
    // last two rows fail on the parent: it is missing in one and a plain file in the other.
    const Case cases[] = {
        { "dangling", B_ENTRY_NOT_FOUND },
        { "loop", B_LINK_LIMIT },
        { "folder", B_IS_A_DIRECTORY },
        { "folder link", B_IS_A_DIRECTORY },
        { "fifo", B_BAD_TYPE },
        { "no folder/file", B_ENTRY_NOT_FOUND },
        { "plain/file", B_NOT_A_DIRECTORY },
    };
    // Taken once the whole setup stands, so any name a refused replacement adds or removes shows
    // as a difference.
    std::set<std::string> before = NamesIn(m_folder);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FileReplacer replacer(At(row.name).c_str());
        EXPECT_EQ(replacer.InitCheck(), row.status);
        EXPECT_LT(replacer.Write("new", 3), 0);
        // Commit() repeats the status that the start failed with, not the B_NO_INIT that a
        // finished or abandoned replacement gives.
        EXPECT_EQ(replacer.Commit(), row.status);
        EXPECT_EQ(NamesIn(m_folder), before);
        EXPECT_EQ(NamesIn(At("folder")), std::set<std::string> { "inside" });
        EXPECT_EQ(testsupport::ReadFile(At("plain")), "plain file");
        EXPECT_EQ(testsupport::ReadFile(At("folder/inside")), "kept");
    }
    FileReplacer empty("");
    EXPECT_EQ(empty.InitCheck(), B_BAD_VALUE);
    FileReplacer null(nullptr);
    EXPECT_EQ(null.InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(FileReplacer().InitCheck(), B_NO_INIT);
}

TEST_F(FileReplacerTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    std::string old(300, 'o');
    testsupport::WriteFile(At("file"), old);
    // A file-size limit makes the write fail part way, as a full disk would.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child because it holds for the whole process, and a lowered hard limit
    // cannot be raised again without privileges.
    if (child == 0) {
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
        // error that the replacer can report.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 100 bytes, so the 1000 bytes below cannot fit, even if a
        // first part of them is written.
        rlimit limit = { 100, 100 };
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string bytes(1000, 'n');
        FileReplacer replacer(At("file").c_str());
        ssize_t written = replacer.Write(bytes.data(), bytes.size());
        status_t status = replacer.Commit();
        // _exit() skips destructors and exit handlers, so the child does not tear down the fixture
        // the parent still uses. The replacer's destructor does not run either, so the temporary
        // file must already be gone after Write() and Commit().
        _exit(written < 0 && status == B_FILE_ERROR ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checking WIFEXITED as well makes a child killed by a signal count as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write was not reported";
    EXPECT_EQ(testsupport::ReadFile(At("file")), old);
    EXPECT_EQ(NamesIn(m_folder), std::set<std::string> { "file" });
}

TEST_F(FileReplacerTest, CommitRemovesWhatKilledReplacementsLeftButNotALiveOnesFile)
{
    testsupport::WriteFile(At("file"), "old");
    // Two replacements killed before their commit, as a crash or SIGKILL
    // during a save leaves them.
    for (int kill = 0; kill < 2; ++kill) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileReplacer replacer(At("file").c_str());
            replacer.Write("half", 4);
            // SIGKILL cannot be caught and no destructor runs, so the temporary file stays behind
            // with its half-written content.
            raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    // Three names are the old file and one leftover from each child, so the two temporary files
    // had different names and starting the second replacement did not remove the first one's.
    ASSERT_EQ(NamesIn(m_folder).size(), 3u) << "the killed replacements left no temporary files";
    // Names like a temporary file's, but not one of this file's.
    testsupport::WriteFile(At(".file.keep"), "k");
    testsupport::WriteFile(At("file.ABCDEF"), "k");
    testsupport::WriteFile(At(".other.ABCDEF"), "k");
    // The names that must survive the cleaning: the file itself and three that only look similar.
    std::set<std::string> others = { "file", ".file.keep", "file.ABCDEF", ".other.ABCDEF" };

    // This replacement stays open across the commit of another one for the same file, whose
    // cleaning must tell its temporary file from the dead ones.
    FileReplacer live(At("file").c_str());
    ASSERT_EQ(live.Write("live", 4), 4);
    ASSERT_EQ(Replace(At("file"), "new"), B_OK);
    EXPECT_EQ(testsupport::ReadFile(At("file")), "new");
    // Four names to keep plus the live temporary file make five; the two leftovers must be gone.
    EXPECT_EQ(NamesIn(m_folder).size(), others.size() + 1)
        << "the killed replacements' files stayed, or the live one went";

    ASSERT_EQ(live.Commit(), B_OK) << "the live replacement lost its temporary file";
    // The later commit wins: "live" takes the place of the "new" that was committed while it was
    // waiting.
    EXPECT_EQ(testsupport::ReadFile(At("file")), "live");
    EXPECT_EQ(NamesIn(m_folder), others);
}

TEST_F(FileReplacerTest, PlatformPathsAreMapped)
{
    EXPECT_EQ(Replace("/boot/home/config/settings/app.prefs", "in settings"), B_OK);
    EXPECT_EQ(testsupport::ReadFile(m_home.ConfigHome() + "/app.prefs"), "in settings");
    // The exact set also shows that the temporary file did not stay in the mapped settings folder.
    EXPECT_EQ(NamesIn(m_home.ConfigHome()), std::set<std::string> { "app.prefs" });
}
