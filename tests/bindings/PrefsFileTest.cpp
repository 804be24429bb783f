// The settings file: its bytes, the first-start file, every load rule, and
// saves that never leave a broken file behind.

#include "PrefsFile.h"
#include "BindingTable.h"
#include "Files.h"
#include "TempHome.h"
#include "Wait.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::ModeOf;
using testsupport::NamesIn;
using testsupport::TempHome;

namespace {

// Drives PrefsFile against real files in a temporary home and compares bytes, modes and folder
// contents. A settings file is 39 texts in slot order with a NUL after each; Texts describes a
// table by its non-empty slots, FileFor turns that into bytes and Fill into a BindingTable.
// Constructing a PrefsFile already touches the disk, since it writes the first-start file when
// nothing is at the path, so StartUp and SaveTable make a new object to stand for a separate start
// or save. Cases that could block, or that change the user or a process limit, run in a child
// through InChild.
const std::string kSignature = "application/x-vnd.velmora-trundo";

using Texts = std::map<int32, std::string>; // the non-empty slots

// The settings file for a table whose non-empty slots are texts.
std::string FileFor(const Texts& texts)
{
    std::string bytes;
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        auto found = texts.find(slot);
        if (found != texts.end())
            bytes += found->second;
        // Empty slots get their NUL too, because a text's slot is known only by how many NULs come
        // before it.
        bytes += '\0';
    }
    return bytes;
}

std::string Nuls(size_t count)
{
    return std::string(count, '\0');
}

// Empty slots are left out, so an expected map must not list a slot with an empty text: it would
// never compare equal.
Texts NonEmptyTexts(BindingTable& table)
{
    Texts texts;
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        if (*table.Text(slot) != '\0')
            texts[slot] = table.Text(slot);
    }
    return texts;
}

// Slots that texts does not name keep what they held.
void Fill(BindingTable& table, const Texts& texts)
{
    for (auto& [slot, text] : texts)
        table.Replace(slot, text.c_str());
}

// What a start sees: whether the file existed, and the table it loads.
struct Start {
    // What the PrefsFile found when it was constructed, before it wrote a first-start file; false
    // therefore goes with a file that may exist by now.
    bool existed;
    Texts texts;
};

Start StartUp()
{
    // On an empty settings folder this line creates the file, so calling StartUp is not a mere
    // look at the disk.
    auto prefs = std::make_unique<PrefsFile>();
    BindingTable table;
    prefs->Load(table);
    return { prefs->Existed(), NonEmptyTexts(table) };
}

status_t SaveTable(BindingTable& table)
{
    auto prefs = std::make_unique<PrefsFile>();
    return prefs->Save(table);
}

// Runs body in a child process, which must _exit(0), and fails with what
// never happened when the child does not end in time.
void InChild(const std::function<int()>& body, const char* what)
{
    // The child has its own copy of the test's memory, so an expectation failing there would not
    // reach the parent; body reports through its exit code instead.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit runs no destructors or exit handlers, so the child does not tear down the fixture that
    // the parent is still using.
    if (child == 0)
        _exit(body());
    int status = 0;
    // WNOHANG makes waitpid return at once while the child runs, which lets the wait be given up
    // if the child hangs.
    bool ended = testsupport::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        // The killed child is still reaped, so no zombie is left behind.
        waitpid(child, &status, 0);
        FAIL() << what << " never finished";
    }
    // A child ended by a signal fails as well. The status shown is the raw one: on Linux an exit
    // code of 3 appears as 3 * 256 = 768.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << what << " went wrong (status " << status << ")";
}

class PrefsFileTest : public ::testing::Test {
protected:
    std::string Path() const { return m_home.SettingsPath(); }
    // Gives no value when the file cannot be read, which differs from the empty string of an empty
    // file.
    std::optional<std::string> Bytes() const { return testsupport::ReadFile(Path()); }

    TempHome m_home;
};

}

TEST_F(PrefsFileTest, FirstStartWritesTheDefaultFile)
{
    ASSERT_FALSE(testsupport::Exists(Path()));
    auto prefs = std::make_unique<PrefsFile>();
    EXPECT_FALSE(prefs->Existed());
    // 37 empty slots, the signature in slot 37, then two NULs: one ends the signature, the other
    // is the empty slot 38.
    std::string expected = Nuls(37) + kSignature + Nuls(2);
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(expected.size(), kSignature.size() + 39);
    EXPECT_EQ(ModeOf(Path()), 0600u);

    BindingTable table;
    prefs->Load(table.Slots());
    EXPECT_EQ(NonEmptyTexts(table), (Texts { { 37, kSignature } }));
    prefs.reset();

    // A second start has to find the file, load the same binding from it and leave the bytes
    // alone.
    Start later = StartUp();
    EXPECT_TRUE(later.existed);
    EXPECT_EQ(later.texts, (Texts { { 37, kSignature } }));
    EXPECT_EQ(Bytes(), expected);
    // The folder holds the settings file and nothing else, so no temporary file was left by
    // writing it.
    EXPECT_EQ(NamesIn(m_home.ConfigHome()), std::set<std::string> { "trundo.prefs" });
}

TEST_F(PrefsFileTest, MakingOneWhereAFileExistsWritesNothing)
{
    // Empty and malformed files count as existing too: what is in the file plays no part in
    // whether the first-start file is written.
    for (const std::string& bytes :
        { std::string(), std::string("junk without any NUL"), FileFor({ { 3, "x" } }) }) {
        testsupport::WriteFile(Path(), bytes);
        PrefsFile prefs;
        EXPECT_TRUE(prefs.Existed());
        EXPECT_EQ(Bytes(), bytes);
    }
}

TEST_F(PrefsFileTest, LoadRules)
{
    std::string elsewhere = m_home.Root() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    std::string fiftyTexts;
    Texts firstThirtyNine;
    // Eleven texts more than there are slots; t0 to t38 are expected to load and t39 to t49 to be
    // ignored.
    for (int32 n = 0; n < 50; n++) {
        fiftyTexts += "t" + std::to_string(n) + '\0';
        if (n < kSlotCount)
            firstThirtyNine[n] = "t" + std::to_string(n);
    }
    auto bytes = [](std::string content) {
        // The content is captured by value, because the returned function runs long after this
        // call has ended.
        return [content](const std::string& path) { testsupport::WriteFile(path, content); };
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> setUp;
        Texts texts;
        status_t status; // what Load tells of the file
    };
    // Strings with NULs inside are built with an explicit length, as a plain literal would end at
    // the first one. In "a\0\0tail" the second NUL closes an empty slot 1, so "tail" belongs to
    // slot 2 although no NUL follows it.
    const Case cases[] = {
        { "an empty file", bytes(""), {}, B_OK },
        { "39 NUL bytes", bytes(Nuls(39)), {}, B_OK },
        { "the first-start file", bytes(Nuls(37) + kSignature + Nuls(2)), { { 37, kSignature } }, B_OK },
        { "a short file", bytes(std::string("a\0b\0", 4)), { { 0, "a" }, { 1, "b" } }, B_OK },
        { "a last text without NUL", bytes(std::string("a\0\0tail", 7)), { { 0, "a" }, { 2, "tail" } },
            B_OK },
        { "one text without NUL", bytes("/usr/bin/env"), { { 0, "/usr/bin/env" } }, B_OK },
        { "a 39th text without NUL", bytes(Nuls(38) + "x"), { { 38, "x" } }, B_OK },
        { "50 texts", bytes(fiftyTexts), firstThirtyNine, B_OK },
        { "bytes after the 39th NUL", bytes(Nuls(39) + "junk"), {}, B_OK },
        { "all slots full", bytes(FileFor(firstThirtyNine)), firstThirtyNine, B_OK },
        { "a folder", [](const std::string& path) { mkdir(path.c_str(), 0700); }, {}, B_IS_A_DIRECTORY },
        { "a dangling link",
            [](const std::string& path) { ASSERT_EQ(symlink("gone.prefs", path.c_str()), 0); }, {},
            B_ENTRY_NOT_FOUND },
        { "a link loop", [](const std::string& path) { ASSERT_EQ(symlink("trundo.prefs", path.c_str()), 0); },
            {}, B_LINK_LIMIT },
        { "a link to a device",
            [](const std::string& path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); }, {},
            B_BAD_TYPE },
        { "a link to a file",
            [&](const std::string& path) {
                // The target lies outside the settings folder, so the row passes only if the link
                // is followed.
                testsupport::WriteFile(elsewhere + "/real.prefs", FileFor({ { 14, "via link" } }));
                ASSERT_EQ(symlink((elsewhere + "/real.prefs").c_str(), path.c_str()), 0);
            },
            { { 14, "via link" } }, B_OK },
        { "a link to a folder",
            [&](const std::string& path) { ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0); }, {},
            B_IS_A_DIRECTORY },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Removes a link itself and not what it points to, so the folder elsewhere outlasts the
        // rows that link to it.
        std::filesystem::remove_all(Path());
        row.setUp(Path());
        std::optional<std::string> before = Bytes();
        // Every slot is filled, also over texts that were there.
        auto prefs = std::make_unique<PrefsFile>();
        BindingTable table;
        for (int32 slot = 0; slot < kSlotCount; slot++)
            table.Replace(slot, "stale");
        // The status tells why nothing was loaded; the slots are emptied in the failing cases just
        // the same.
        EXPECT_EQ(prefs->Load(table.Slots()), row.status);
        // Holds for dangling and looping links too: something standing at the path is enough.
        EXPECT_TRUE(prefs->Existed());
        EXPECT_EQ(NonEmptyTexts(table), row.texts);
        prefs.reset();
        EXPECT_EQ(Bytes(), before) << "a load changed the file";
        // Opening the dangling link must not create the file it names.
        EXPECT_FALSE(testsupport::Exists(m_home.ConfigHome() + "/gone.prefs"));
    }
}

TEST_F(PrefsFileTest, FileDeletedBeforeTheLoadGivesEmptySlots)
{
    // The constructor writes the first-start file, which the next line deletes again, so the load
    // meets a path that was fine a moment ago.
    PrefsFile prefs;
    ASSERT_EQ(unlink(Path().c_str()), 0);
    BindingTable table;
    table.Replace(37, "stale");
    EXPECT_EQ(prefs.Load(table.Slots()), B_ENTRY_NOT_FOUND);
    // Slot 37 comes out empty: the first-start binding is not put in for a file that vanished
    // after it was written.
    EXPECT_EQ(NonEmptyTexts(table), Texts {});
}

TEST_F(PrefsFileTest, UnreadableFileGivesEmptySlots)
{
    testsupport::WriteFile(Path(), FileFor({ { 0, "secret" } }), 0000);
    InChild(
        [&] {
            // Root reads anything: become a user that may not.
            if (geteuid() == 0) {
                // Opens the folders to the other user, so that the refusal comes from the file's
                // own mode. This has to happen while the child is still root.
                chmod(m_home.Root().c_str(), 0755);
                chmod(m_home.ConfigHome().c_str(), 0755);
                // The group goes first, because after setuid the process may no longer change it.
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    return 2;
            }
            PrefsFile prefs;
            BindingTable table;
            status_t status = prefs.Load(table.Slots());
            return prefs.Existed() && NonEmptyTexts(table).empty() && status == B_PERMISSION_DENIED ? 0 : 1;
        },
        "loading an unreadable file");
    EXPECT_EQ(Bytes(), FileFor({ { 0, "secret" } }));
}

TEST_F(PrefsFileTest, FifoAtThePathNeitherBlocksNorLoads)
{
    // Opening a FIFO for reading normally waits for a writer, and there is none here; the time
    // limit in InChild turns such a wait into a failure.
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    InChild(
        [] {
            PrefsFile prefs;
            BindingTable table;
            prefs.Load(table.Slots());
            // The save has to be refused as well, since replacing the FIFO would destroy what the
            // user put there.
            bool saved = prefs.Save(table.Slots()) == B_OK;
            return prefs.Existed() && NonEmptyTexts(table).empty() && !saved ? 0 : 1;
        },
        "a start with a FIFO at the settings path");
    struct stat info;
    // lstat looks at the path without opening it, so this check cannot block on the FIFO.
    ASSERT_EQ(lstat(Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(PrefsFileTest, SettingsFolderThatCannotExistGivesTheFirstStartBindingsEveryStart)
{
    // A plain file where a parent folder is needed: no folder can be made below it, whoever runs
    // the test, root included.
    testsupport::WriteFile(m_home.Root() + "/plain", "a file");
    setenv("XDG_CONFIG_HOME", (m_home.Root() + "/plain/settings").c_str(), 1);
    // The second run shows that the bindings do not depend on anything the first one left on disk.
    for (int run = 0; run < 2; run++) {
        // The first-start file could not be written, and says so; the keys
        // work as it would have made them.
        PrefsFile prefs;
        EXPECT_FALSE(prefs.Existed());
        EXPECT_EQ(prefs.FirstStartSave(), B_NOT_A_DIRECTORY);
        BindingTable table;
        // B_OK although no file exists: the first-start texts are supplied from memory, while
        // FirstStartSave holds the error of the failed write.
        EXPECT_EQ(prefs.Load(table), B_OK);
        EXPECT_EQ(NonEmptyTexts(table), (Texts { { 37, kSignature } }));
    }
    BindingTable table;
    table.Replace(0, "x");
    EXPECT_NE(SaveTable(table), B_OK);
    EXPECT_EQ(testsupport::ReadFile(m_home.Root() + "/plain"), "a file");
}

TEST_F(PrefsFileTest, SaveWritesTheTextsInSlotOrder)
{
    struct Case {
        const char* name;
        Texts texts;
        std::string bytes;
    };
    // For slot 14 the bytes are 14 NULs for slots 0 to 13, the text, its own NUL and 24 more for
    // slots 15 to 38, hence Nuls(25).
    const Case cases[] = {
        { "empty table", {}, Nuls(39) },
        { "slot 14", { { 14, "T" } }, Nuls(14) + "T" + Nuls(25) },
        { "slot 14, a longer text", { { 14, "/boot/apps/Editor" } },
            Nuls(14) + "/boot/apps/Editor" + Nuls(25) },
        { "first and last", { { 0, "a" }, { 38, "z" } }, "a" + Nuls(38) + "z" + Nuls(1) },
        { "first start", { { 37, kSignature } }, Nuls(37) + kSignature + Nuls(2) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        BindingTable table;
        Fill(table, row.texts);
        EXPECT_EQ(PrefsFile::TotalSize(table.Slots()), int32(row.bytes.size()));
        // Rows save over one another: "first and last" with 41 bytes follows a file of 56, so
        // leftovers of a longer file would show in the comparison.
        ASSERT_EQ(SaveTable(table), B_OK);
        EXPECT_EQ(Bytes(), row.bytes);
        EXPECT_EQ(StartUp().texts, row.texts);
    }
}

TEST_F(PrefsFileTest, NextSaveMendsWhatTheLoadTolerated)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // "a\0tail" fills slots 0 and 1; the 38 NULs added are the one missing after "tail" and 37 for
    // slots 2 to 38. In the row of dropped texts, "keep" is slot 0 and "last" is slot 38, the
    // final one to be kept.
    const Case cases[] = {
        { "39 NULs come back unchanged", Nuls(39), Nuls(39) },
        { "the missing last NUL is added", Nuls(38) + "x", Nuls(38) + "x" + Nuls(1) },
        { "a short file is completed", std::string("a\0tail", 6), std::string("a\0tail", 6) + Nuls(38) },
        { "texts after the 39th are dropped",
            "keep" + Nuls(38) + "last" + Nuls(1) + "drop" + Nuls(1) + "drop",
            "keep" + Nuls(38) + "last" + Nuls(1) },
        { "an empty file becomes complete", "", Nuls(39) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        testsupport::WriteFile(Path(), row.before);
        BindingTable table;
        {
            // Loads in a scope of its own, so this object is gone before SaveTable makes another.
            PrefsFile prefs;
            prefs.Load(table.Slots());
        }
        ASSERT_EQ(SaveTable(table), B_OK);
        EXPECT_EQ(Bytes(), row.after);
    }
}

TEST_F(PrefsFileTest, ChordSlotTextsSurviveCommitsAndSaves)
{
    // Slots 12, 25 and 38 are the chord slots; slot 3 is an editable one whose old text the
    // commits below must clear.
    Texts fromFile = { { 12, "chord none" }, { 25, "chord shift" }, { 38, "chord ctrl" }, { 3, "/bin/old" } };
    testsupport::WriteFile(Path(), FileFor(fromFile));
    BindingTable table;
    {
        PrefsFile prefs;
        prefs.Load(table.Slots());
    }
    // Commits as the window makes them: all 36 editable slots, never a chord slot.
    for (int commit = 0; commit < 3; commit++) {
        // Entry 16 is group 1, key 4, which is slot 13 + 4 = 17.
        for (int32 entry = 0; entry < kEntryCount; entry++)
            BindingTable::ReplaceText(&table.Slots()[SlotOfEntry(entry)], entry == 16 ? "/bin/new" : "");
        ASSERT_EQ(SaveTable(table), B_OK);
    }
    Texts expected = { { 12, "chord none" }, { 25, "chord shift" }, { 38, "chord ctrl" },
        { SlotOfEntry(16), "/bin/new" } };
    EXPECT_EQ(Bytes(), FileFor(expected));
    EXPECT_EQ(StartUp().texts, expected);
}

TEST_F(PrefsFileTest, BytesAboveAsciiAndLineFeedsAreKept)
{
    // Only a NUL ends a text, so line feeds, outer spaces and bytes that are not valid UTF-8 have
    // to come back as they were.
    Texts texts = {
        { 0, "/home/user/Programme/\xc3\xa9\xc3\xa8 editor" },
        { 13, "line one\nline two" },
        { 26, "\x80\x81\xfe\xff" },
        { 37, " leading and trailing spaces " },
        { 38, "\r\n\t" },
    };
    BindingTable table;
    Fill(table, texts);
    ASSERT_EQ(SaveTable(table), B_OK);
    EXPECT_EQ(Bytes(), FileFor(texts));
    EXPECT_EQ(StartUp().texts, texts);
}

TEST_F(PrefsFileTest, SaveAfterTheFileWasDeletedRecreatesExactlyTheCurrentTable)
{
    BindingTable table;
    {
        PrefsFile prefs;
        prefs.Load(table.Slots());
    }
    // Makes the table differ from the first-start file, so the two can be told apart after the
    // save.
    table.Replace(37, "");
    table.Replace(2, "/usr/bin/xterm");
    ASSERT_EQ(unlink(Path().c_str()), 0);

    // The save's PrefsFile writes the first-start file, then the save overwrites it.
    auto prefs = std::make_unique<PrefsFile>();
    EXPECT_FALSE(prefs->Existed());
    EXPECT_EQ(prefs->Save(table.Slots()), B_OK);
    prefs.reset();
    // Slot 37 must stay empty: the signature from the first-start file may not find its way back
    // into the saved table.
    EXPECT_EQ(Bytes(), FileFor({ { 2, "/usr/bin/xterm" } }));
    EXPECT_EQ(NamesIn(m_home.ConfigHome()), std::set<std::string> { "trundo.prefs" });
}

TEST_F(PrefsFileTest, InterruptedSaveLeavesThePreviousFile)
{
    std::string previous = FileFor({ { 0, std::string(200, 'p') }, { 38, "chord" } });
    testsupport::WriteFile(Path(), previous, 0644);
    InChild(
        [] {
            // A file-size limit stops the write part way, as a full disk would.
            signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the child. The new file would need 500 + 39 = 539 bytes and may have 120. The limit
            // applies to the child alone.
            rlimit limit = { 120, 120 };
            setrlimit(RLIMIT_FSIZE, &limit);
            BindingTable table;
            table.Replace(1, std::string(500, 'n').c_str());
            return SaveTable(table) != B_OK ? 0 : 1;
        },
        "a save beyond the file-size limit failing");
    // Old bytes, old mode and no extra name in the folder: the failed save neither cut the file
    // short nor left a partial one beside it.
    EXPECT_EQ(Bytes(), previous);
    EXPECT_EQ(ModeOf(Path()), 0644u);
    EXPECT_EQ(NamesIn(m_home.ConfigHome()), std::set<std::string> { "trundo.prefs" });
}

TEST_F(PrefsFileTest, SaveKeepsTheModeOfAnExistingFile)
{
    struct Case {
        std::optional<mode_t> before;
        mode_t after;
    };
    // Without a file the save picks 0600; otherwise the mode found is the one to keep.
    const Case cases[] = { { std::nullopt, 0600 }, { 0644, 0644 }, { 0640, 0640 }, { 0600, 0600 } };
    // With no mask, the modes on disk are those asked for, and the 0600 of a new file cannot be
    // owed to the caller's umask.
    mode_t oldMask = umask(0);
    for (const Case& row : cases) {
        // The trace shows the mode in decimal: 0644 appears as 420.
        SCOPED_TRACE(row.before ? std::to_string(*row.before) : "no file");
        unlink(Path().c_str());
        if (row.before)
            testsupport::WriteFile(Path(), Nuls(39), int(*row.before));
        BindingTable table;
        table.Replace(4, "x");
        ASSERT_EQ(SaveTable(table), B_OK);
        EXPECT_EQ(ModeOf(Path()), row.after);
        EXPECT_EQ(Bytes(), FileFor({ { 4, "x" } }));
    }
    // The mask belongs to the whole process, so later tests would otherwise run with it cleared.
    umask(oldMask);
}

TEST_F(PrefsFileTest, SaveThroughALinkReplacesItsTarget)
{
    std::string dotfiles = m_home.Root() + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    testsupport::WriteFile(dotfiles + "/trundo.prefs", Nuls(39), 0640);
    // A relative link is resolved from the folder that holds it, not from the working folder.
    ASSERT_EQ(symlink("../dotfiles/trundo.prefs", Path().c_str()), 0);
    // TempHome's config folder sits beside dotfiles.
    BindingTable table;
    table.Replace(20, "/opt/tool");
    ASSERT_EQ(SaveTable(table), B_OK);

    char target[4096];
    ssize_t length = readlink(Path().c_str(), target, sizeof target);
    ASSERT_GT(length, 0) << "the link is gone";
    // readlink adds no NUL, so the string is built from the length it returned.
    EXPECT_EQ(std::string(target, size_t(length)), "../dotfiles/trundo.prefs");
    EXPECT_EQ(testsupport::ReadFile(dotfiles + "/trundo.prefs"), FileFor({ { 20, "/opt/tool" } }));
    EXPECT_EQ(ModeOf(dotfiles + "/trundo.prefs"), 0640u);
    // Checks the target's folder, because a temporary file for a save through a link could be left
    // there.
    EXPECT_EQ(NamesIn(dotfiles), std::set<std::string> { "trundo.prefs" });
    EXPECT_EQ(StartUp().texts, (Texts { { 20, "/opt/tool" } }));
}

TEST_F(PrefsFileTest, SaveThroughADanglingLinkCreatesTheFileItNames)
{
    std::string dotfiles = m_home.Root() + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(symlink("../dotfiles/trundo.prefs", Path().c_str()), 0);
    // A dangling link counts as existing, so this start writes no first-start file and the target
    // is still missing when the save begins.
    Start start = StartUp();
    EXPECT_TRUE(start.existed) << "a link at the path is something there";
    BindingTable table;
    table.Replace(5, "/opt/tool");
    ASSERT_EQ(SaveTable(table), B_OK);

    char target[4096];
    ssize_t length = readlink(Path().c_str(), target, sizeof target);
    ASSERT_GT(length, 0) << "the link is gone";
    EXPECT_EQ(std::string(target, size_t(length)), "../dotfiles/trundo.prefs");
    EXPECT_EQ(testsupport::ReadFile(dotfiles + "/trundo.prefs"), FileFor({ { 5, "/opt/tool" } }));
    // No earlier file lends its mode here, so the new target gets the 0600 of a fresh settings
    // file.
    EXPECT_EQ(ModeOf(dotfiles + "/trundo.prefs"), 0600u);
    EXPECT_EQ(StartUp().texts, (Texts { { 5, "/opt/tool" } }));
}

TEST_F(PrefsFileTest, ASaveOverAFileItsOwnerCannotReadIsReadBackByTheNextStart)
{
    testsupport::WriteFile(Path(), FileFor({ { 0, "old" } }), 0000);
    InChild(
        [&] {
            // Root reads anything: become the file's owner, who may not.
            if (geteuid() == 0) {
                chmod(m_home.Root().c_str(), 0755);
                // The folder changes owner too, since the save needs to create names in it. Both
                // chown calls must come before setgid and setuid, which give up the right to make
                // them.
                if (chown(m_home.ConfigHome().c_str(), 65534, 65534) != 0
                    || chown(Path().c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    return 2;
            }
            BindingTable table;
            table.Replace(7, "/opt/new");
            // Every step that can fail has its own exit code, so the status in the failure message
            // tells which one it was.
            if (SaveTable(table) != B_OK)
                return 3;
            PrefsFile prefs;
            BindingTable loaded;
            if (prefs.Load(loaded) != B_OK)
                return 4;
            return NonEmptyTexts(loaded) == Texts { { 7, "/opt/new" } } ? 0 : 5;
        },
        "saving over a file of mode 0000 and loading it again");
    // The exception to keeping the mode: with 0000 kept, the owner could not read the saved file
    // at the next start.
    EXPECT_EQ(ModeOf(Path()), 0600u);
}

TEST_F(PrefsFileTest, SaveOntoWhatIsNoFileFailsWithoutHarm)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> setUp;
    };
    // The folder row has to stay last: the check after the loop reads the file left inside it.
    const Case cases[] = {
        { "a dangling link into a missing folder",
            [](const std::string& path) { ASSERT_EQ(symlink("gone/gone.prefs", path.c_str()), 0); } },
        { "a link loop",
            [](const std::string& path) { ASSERT_EQ(symlink("trundo.prefs", path.c_str()), 0); } },
        { "a link to a device",
            [](const std::string& path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); } },
        { "a folder",
            [](const std::string& path) {
                mkdir(path.c_str(), 0700);
                testsupport::WriteFile(path + "/inside", "kept");
            } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(Path());
        row.setUp(Path());
        std::set<std::string> before = NamesIn(m_home.ConfigHome());
        struct stat kindBefore, kindAfter;
        // lstat describes the link itself, so a link swapped for a regular file shows up as a
        // changed mode.
        ASSERT_EQ(lstat(Path().c_str(), &kindBefore), 0);
        BindingTable table;
        table.Replace(0, "x");
        EXPECT_NE(SaveTable(table), B_OK);
        // An unchanged list of names also means that the failed save left no temporary file.
        EXPECT_EQ(NamesIn(m_home.ConfigHome()), before);
        ASSERT_EQ(lstat(Path().c_str(), &kindAfter), 0);
        EXPECT_EQ(kindAfter.st_mode, kindBefore.st_mode) << "what stood at the path was replaced";
    }
    EXPECT_EQ(testsupport::ReadFile(Path() + "/inside"), "kept");
}

TEST(PrefsFileSize, TotalSizeCountsEveryTextAndItsNul)
{
    struct Case {
        Texts texts;
        int32 size;
    };
    // An empty slot still costs one byte for its NUL: 1000 + 1 characters and 39 NULs make 1040.
    const Case cases[] = {
        { {}, 39 },
        { { { 37, kSignature } }, int32(kSignature.size()) + 39 },
        { { { 14, "T" } }, 40 },
        { { { 0, std::string(1000, 'a') }, { 38, "b" } }, 1040 },
    };
    for (const Case& row : cases) {
        BindingTable table;
        Fill(table, row.texts);
        EXPECT_EQ(PrefsFile::TotalSize(table.Slots()), row.size);
    }
}
