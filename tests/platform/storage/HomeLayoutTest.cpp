// The platform's home layout as a program sees it: the path that BPath,
// BEntry and BFile use for a platform path, with and without XDG_CONFIG_HOME.

#include "Entry.h"
#include "File.h"
#include "Files.h"
#include "Path.h"
#include "TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempHome;

namespace {

// The states XDG_CONFIG_HOME can be in. Only an absolute value is used; unset, relative and empty
// all give .config in the home.
enum class ConfigVariable { Set, Unset, Relative, Empty };

struct MappingCase {
    const char* input;
    const char* expected; // "{H}" stands for $HOME, "{C}" for the settings folder
};

// "settingsx", "homework" and "hom" show that a match must end at a whole component and not at a
// mere prefix. Doubled slashes and "." are dropped before matching, so
// "//boot//home/./config/./settings//a" still gives "{C}/a". The ".." in "/tmp/a/../b" stays,
// since removing it as text would name another file if a were a symlink.
constexpr MappingCase kMappingCases[] = {
    { "/boot/home/config/settings/trundo.prefs", "{C}/trundo.prefs" },
    { "/boot/home/config/settings", "{C}" },
    { "/boot/home/config/settings/", "{C}" },
    { "/boot/home/config/settings/deep/er file", "{C}/deep/er file" },
    { "//boot//home/./config/./settings//a", "{C}/a" },
    { "/boot/home/config/settingsx", "{H}/config/settingsx" },
    { "/boot/home/config", "{H}/config" },
    { "/boot/home", "{H}" },
    { "/boot/home/", "{H}" },
    { "/boot/home/Desktop/my notes", "{H}/Desktop/my notes" },
    { "/boot/home/line\nfeed \xff\xfe", "{H}/line\nfeed \xff\xfe" },
    { "/boot/homework/x", "/boot/homework/x" },
    { "/boot/hom", "/boot/hom" },
    { "/boot/system/apps", "/boot/system/apps" },
    { "/boot", "/boot" },
    { "/usr/bin/env", "/usr/bin/env" },
    { "/tmp/a/../b", "/tmp/a/../b" },
    { "/", "/" },
};

// Replaces the first occurrence of each mark, which is enough because a row has at most one. With
// a settings folder of /x/cfg, "{C}/trundo.prefs" becomes /x/cfg/trundo.prefs, and text without a
// mark comes back as it was.
std::string Expand(std::string text, const std::string& home, const std::string& config)
{
    // The first pair spells out its type because the element type of the list is deduced from it;
    // the second then converts to it.
    for (auto [mark, value] : { std::pair<std::string, std::string> { "{H}", home }, { "{C}", config } }) {
        size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, mark.size(), value);
    }
    return text;
}

// Makes the odd bytes in the test paths readable in failure messages: a newline, 0x0a, splits into
// 0 and 10 and is written as \x0a.
std::string Escaped(const std::string& text)
{
    std::string out;
    // Taken as unsigned because a signed char would make 0xff negative and the table index with
    // it.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
    return out;
}

class HomeLayoutTest : public ::testing::TestWithParam<ConfigVariable> {
protected:
    // The settings folder that the variable's value should give.
    std::string ExpectedSettingsFolder()
    {
        // This changes the environment as well as giving the answer, so a test must call it before
        // it builds a path. Only Set returns from inside the switch; the other three break to the
        // shared default below.
        switch (GetParam()) {
        case ConfigVariable::Set:
            setenv("XDG_CONFIG_HOME", (m_home.Root() + "/elsewhere/cfg").c_str(), 1);
            return m_home.Root() + "/elsewhere/cfg";
        case ConfigVariable::Unset:
            unsetenv("XDG_CONFIG_HOME");
            break;
        case ConfigVariable::Relative:
            setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
            break;
        case ConfigVariable::Empty:
            setenv("XDG_CONFIG_HOME", "", 1);
            break;
        }
        return m_home.Home() + "/.config";
    }

    TempHome m_home;
};

}

TEST_P(HomeLayoutTest, PlatformPathsMapIntoHomeAndSettingsFolder)
{
    // Called first so that the variable is in place before any row is mapped.
    std::string config = ExpectedSettingsFolder();
    for (const MappingCase& row : kMappingCases) {
        std::string expected = Expand(row.expected, m_home.Home(), config);
        BPath path(row.input);
        ASSERT_EQ(path.InitCheck(), B_OK) << Escaped(row.input);
        EXPECT_EQ(std::string(path.Path()), expected) << "for " << Escaped(row.input);

        // BEntry must reach the same result by its own way. No row is created here, so GetPath has
        // to work even where nothing exists at the path.
        BEntry entry(row.input);
        BPath entryPath;
        ASSERT_EQ(entry.GetPath(&entryPath), B_OK) << Escaped(row.input);
        EXPECT_EQ(std::string(entryPath.Path()), expected) << "entry for " << Escaped(row.input);
    }
}

TEST_P(HomeLayoutTest, SettingsFolderIsCreatedPrivateWhenMissing)
{
    std::string config = ExpectedSettingsFolder();
    // The folder must be missing at first, or the mode checked at the end would not be the one
    // given on creation.
    ASSERT_FALSE(testsupport::Exists(config));

    // A path elsewhere in the home creates nothing.
    BPath other("/boot/home/Desktop/x");
    EXPECT_FALSE(testsupport::Exists(config));

    // B_CREATE_FILE on its own makes a file but not the folders above it, so a good open shows
    // that the settings folder was made on the way.
    BFile file("/boot/home/config/settings/made.txt", B_WRITE_ONLY | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("here", 4), 4);
    EXPECT_EQ(testsupport::ReadFile(config + "/made.txt"), "here");
    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits, so the folder must have exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(ConfigVariable, HomeLayoutTest,
    ::testing::Values(
        ConfigVariable::Set, ConfigVariable::Unset, ConfigVariable::Relative, ConfigVariable::Empty),
    [](const auto& paramInfo) {
        // These strings end the test names, as in ".../Set". gtest wants them unique and made of
        // letters, digits and underscores.
        switch (paramInfo.param) {
        case ConfigVariable::Set:
            return "Set";
        case ConfigVariable::Unset:
            return "Unset";
        case ConfigVariable::Relative:
            return "Relative";
        case ConfigVariable::Empty:
            return "Empty";
        }
        return "Unknown";
    });

TEST(HomeLayout, ExistingSettingsFolderKeepsItsMode)
{
    TempHome home;
    // 0755 differs from the 0700 of a folder the platform makes itself, so a reset of the mode
    // would show.
    ASSERT_EQ(chmod(home.ConfigHome().c_str(), 0755), 0);
    // Built only for its effect: mapping a settings path must leave an existing folder as it is.
    BPath path("/boot/home/config/settings/trundo.prefs");
    struct stat info;
    ASSERT_EQ(stat(home.ConfigHome().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST(HomeLayout, SettingsFolderThatCannotBeMadeStillMapsAndCreatesNothing)
{
    TempHome home;
    testsupport::WriteFile(home.Root() + "/plain", "not a folder");
    // The parent of cfg is a regular file, so creating the folder has to fail, whatever the user's
    // rights.
    setenv("XDG_CONFIG_HOME", (home.Root() + "/plain/cfg").c_str(), 1);
    BPath path("/boot/home/config/settings/trundo.prefs");
    ASSERT_EQ(path.InitCheck(), B_OK);
    // The mapping does not depend on the folder being there; the failure shows only when a file is
    // opened.
    EXPECT_EQ(std::string(path.Path()), home.Root() + "/plain/cfg/trundo.prefs");
    BFile file("/boot/home/config/settings/trundo.prefs", B_WRITE_ONLY | B_CREATE_FILE);
    EXPECT_NE(file.InitCheck(), B_OK);
    EXPECT_EQ(testsupport::ReadFile(home.Root() + "/plain"), "not a folder");
}

TEST(HomeLayout, HomeFallsBackToThePasswordDatabase)
{
    TempHome home;
    unsetenv("HOME");
    passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // This names a place in the user's real home, so the test only builds the path and creates
    // nothing.
    BPath path("/boot/home/notes");
    // BPath drops doubled slashes and "." parts, so the folder from the database is normalised as
    // text before comparing.
    EXPECT_EQ(
        std::string(path.Path()), std::filesystem::path(user->pw_dir).lexically_normal().string() + "/notes");
}

TEST(HomeLayout, RelativePathsStartAtTheWorkingFolder)
{
    TempHome home;
    std::string before = std::filesystem::current_path();
    ASSERT_EQ(chdir(home.Root().c_str()), 0);
    BPath path("sub/./file name");
    BEntry entry("boot/home");
    // The working folder belongs to the whole process, so it is put back before the checks.
    // Reading both objects only afterwards also shows that they fixed their full path when they
    // were built.
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(std::string(path.Path()), home.Root() + "/sub/file name");
    BPath entryPath;
    ASSERT_EQ(entry.GetPath(&entryPath), B_OK);
    // Only absolute paths use the home layout.
    EXPECT_EQ(std::string(entryPath.Path()), home.Root() + "/boot/home");
}
