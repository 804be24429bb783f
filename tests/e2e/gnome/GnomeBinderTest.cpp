// The GNOME binder against a real headless GNOME Shell 43 with
// gsd-media-keys: the custom shortcuts it writes are the ones gsd runs, the
// user's own stay exactly as they were, keys GNOME already gives to
// something else are said and left alone, and nothing of Trundo's is left
// once it has removed its shortcuts. GSettings reads the session's bus and
// home once per process; ctest runs every case in a process of its own.

#include "GnomeDesktop.h"

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "input/GnomeBinder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;
namespace keys = gnomekeys;

// The section of `dconf dump /` for the folder at path (no slashes at its
// ends), header included, or "" when there is none.
std::string Section(const std::string& dump, const std::string& folder)
{
    std::string header = "[" + folder + "]\n";
    size_t start = dump.find(header);
    if (start == std::string::npos)
        return "";
    size_t end = dump.find("\n\n", start);
    std::string section = dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!section.empty() && section.back() == '\n')
        section.pop_back();
    return section;
}

std::string EntryFolder(const std::string& id)
{
    std::string path = CustomShortcutPath(id);
    return path.substr(1, path.size() - 2);
}

class GnomeBinder : public testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = GnomeDesktop::MissingPart())
            GTEST_SKIP() << "the GNOME tests need GNOME Shell, and " << *missing;
        m_session = std::make_unique<TrundoSession>(RuntimeDir::Set, Screen::None);
        m_desktop = std::make_unique<GnomeDesktop>(m_session->Home().Root() + "/desktop");
        ASSERT_FALSE(m_desktop->Failure()) << *m_desktop->Failure();
        // The user's own custom shortcuts, as GNOME's keyboard settings
        // write them, on keys Trundo does not ask for.
        ASSERT_TRUE(m_desktop->AddCustomShortcut(
            "custom0", "Terminal", "<Super>t", "gnome-terminal --window --title 'Work \"A\"'"));
        ASSERT_TRUE(
            m_desktop->AddCustomShortcut("custom1", "Notes", "<Shift><Super>F4", "gedit ~/notes.txt"));
        m_userDump = m_desktop->Dump();
        ASSERT_NE(Section(m_userDump, EntryFolder("custom0")), "") << m_userDump;
    }

    std::string Bin() const { return m_session->Home().Home() + "/bin/"; }

    std::unique_ptr<DesktopBinder> MakeBinder()
    {
        std::string why;
        auto binder = MakeGnomeBinder(&why);
        EXPECT_TRUE(binder) << why;
        return binder;
    }

    // Taps key with modifiers once, then passes the probe; the launch log then
    // holds whatever that tap started.
    void TapOnce(int key, const std::vector<int>& modifiers)
    {
        ASSERT_TRUE(m_desktop->Tap(key, modifiers)) << "the keys could not be sent";
        ASSERT_TRUE(m_desktop->Pass(Bin())) << "the probe never ran after the tap";
    }

    // Whether the user's entries, and the list's order of them, are as they
    // were before Trundo's binder ran.
    void ExpectUserEntriesAsBefore(const std::string& dump)
    {
        for (const char* id : { "custom0", "custom1" })
            EXPECT_EQ(Section(dump, EntryFolder(id)), Section(m_userDump, EntryFolder(id))) << dump;
        Lines list = m_desktop->CustomShortcutList();
        Lines userOnes;
        for (const std::string& path : list) {
            if (path.find("/trundo-") == std::string::npos && path.find("/test-probe/") == std::string::npos)
                userOnes.push_back(path);
        }
        EXPECT_EQ(userOnes, (Lines { CustomShortcutPath("custom0"), CustomShortcutPath("custom1") }));
    }

    std::unique_ptr<TrundoSession> m_session;
    std::unique_ptr<GnomeDesktop> m_desktop;
    std::string m_userDump;
};

TEST_F(GnomeBinder, GsdRunsEachBoundKeysCommandOncePerTapAndTheUsersEntriesStayAsTheyWere)
{
    // A folder with a space and a quote, written as the desktop keyboard
    // quotes the executable: GNOME splits the command as a shell would.
    std::string folder = m_session->Home().Home() + "/bin/it's here";
    std::filesystem::create_directories(folder);
    std::string log = m_session->LogPath();
    WriteExecutable(folder + "/trundo", "#!/bin/sh\necho \"$1 $2\" >> '" + log + "'\n");
    std::string quoted = "'" + folder.substr(0, folder.find('\'')) + "'\\''"
        + folder.substr(folder.find('\'') + 1) + "/trundo'";

    auto binder = MakeBinder();
    ASSERT_TRUE(binder);
    Lines refused = binder->Bind({ { "F3", quoted + " --press F3" },
        { "Shift+F3", quoted + " --press Shift+F3" }, { "Ctrl+F3", quoted + " --press Ctrl+F3" } });
    EXPECT_EQ(refused, Lines {});
    std::string dump = m_desktop->Dump();
    EXPECT_NE(Section(dump, EntryFolder("trundo-shift-f3")).find("binding='<Shift>F3'"), std::string::npos)
        << dump;
    EXPECT_NE(
        Section(dump, EntryFolder("trundo-shift-f3")).find("name='Trundo: Shift+F3'"), std::string::npos)
        << dump;
    ExpectUserEntriesAsBefore(dump);
    ASSERT_TRUE(m_desktop->Settle(Bin())) << "gsd-media-keys never ran the probe";

    struct Row {
        int key;
        std::vector<int> modifiers;
        const char* launched;
    };
    const Row rows[] = {
        { keys::kF3, {}, "--press F3" },
        { keys::kF3, { keys::kLeftShift }, "--press Shift+F3" },
        { keys::kF3, { keys::kLeftCtrl }, "--press Ctrl+F3" },
    };
    Lines expected;
    for (const Row& row : rows) {
        TapOnce(row.key, row.modifiers);
        expected.push_back(row.launched);
        EXPECT_EQ(m_session->Launches(), expected) << "after the tap for " << row.launched;
    }

    binder->RemoveAll();
    ASSERT_TRUE(m_desktop->TakeOutProbe());
    EXPECT_EQ(m_desktop->Dump(), m_userDump);
}

TEST_F(GnomeBinder, AfterRemoveAllTheKeysRunNothingAndNothingOfTrundosIsLeft)
{
    std::string marker = m_session->Marker("f3");
    auto binder = MakeBinder();
    ASSERT_TRUE(binder);
    EXPECT_EQ(binder->Bind({ { "F3", "'" + marker + "'" } }), Lines {});
    ASSERT_TRUE(m_desktop->Settle(Bin()));
    TapOnce(keys::kF3, {});
    ASSERT_EQ(m_session->Launches(), Lines { "f3" });

    binder->RemoveAll();
    // The probe, listed anew after the removal, is grabbed only after gsd
    // has let F3 go.
    ASSERT_TRUE(m_desktop->Settle(Bin()));
    TapOnce(keys::kF3, {});
    EXPECT_EQ(m_session->Launches(), Lines { "f3" }) << "F3 still ran Trundo's command";
    ASSERT_TRUE(m_desktop->TakeOutProbe());
    EXPECT_EQ(m_desktop->Dump(), m_userDump);
}

TEST_F(GnomeBinder, ABindReplacesTrundosSetAndSetsRightWhatACopyThatDiedLeft)
{
    std::string marker = m_session->Marker("new");
    // A copy that died left F5 bound and listed, and an unlisted entry.
    ASSERT_TRUE(
        m_desktop->AddCustomShortcut("trundo-f5", "Trundo: F5", "F5", "'" + m_session->Marker("old") + "'"));
    std::string schema = std::string("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:")
        + CustomShortcutPath("trundo-ctrl-f9");
    ASSERT_TRUE(m_desktop->Gsettings({ "set", schema, "binding", "<Control>F9" }));

    auto binder = MakeBinder();
    ASSERT_TRUE(binder);
    EXPECT_EQ(binder->Bind({ { "F3", "'" + marker + "'" } }), Lines {});
    EXPECT_EQ(m_desktop->CustomShortcutList(),
        (Lines {
            CustomShortcutPath("custom0"), CustomShortcutPath("custom1"), CustomShortcutPath("trundo-f3") }));
    std::string dump = m_desktop->Dump();
    EXPECT_EQ(Section(dump, EntryFolder("trundo-f5")), "") << dump;
    EXPECT_EQ(Section(dump, EntryFolder("trundo-ctrl-f9")), "") << dump;

    ASSERT_TRUE(m_desktop->Settle(Bin()));
    TapOnce(keys::kF5, {});
    TapOnce(keys::kF3, {});
    EXPECT_EQ(m_session->Launches(), Lines { "new" });

    // Binding the same set again changes nothing a watcher could see.
    std::string before = m_desktop->Dump();
    EXPECT_EQ(binder->Bind({ { "F3", "'" + marker + "'" } }), Lines {});
    EXPECT_EQ(m_desktop->Dump(), before);
    binder->RemoveAll();
    ASSERT_TRUE(m_desktop->TakeOutProbe());
    EXPECT_EQ(m_desktop->Dump(), m_userDump);
}

TEST_F(GnomeBinder, KeysGnomeAlreadyGivesToSomethingElseAreSaidAndLeftToIt)
{
    struct Row {
        const char* key;
        std::vector<std::string> setting; // gsettings set ..., as a user would
        const char* said;
    };
    const Row rows[] = {
        { "Shift+F7", { "org.gnome.desktop.wm.keybindings", "minimize", "['<Shift>F7']" },
            "org.gnome.desktop.wm.keybindings minimize" },
        { "F9", { "org.gnome.shell.keybindings", "toggle-overview", "['<Super>s', 'F9']" },
            "org.gnome.shell.keybindings toggle-overview" },
        { "Ctrl+F8", { "org.gnome.settings-daemon.plugins.media-keys", "screensaver", "['<Primary>F8']" },
            "org.gnome.settings-daemon.plugins.media-keys screensaver" },
        { "Shift+Ctrl+F6",
            { "org.gnome.mutter.wayland.keybindings", "restore-shortcuts", "['<Control><Shift>f6']" },
            "org.gnome.mutter.wayland.keybindings restore-shortcuts" },
        { "Ctrl+F5", {}, "the custom shortcut \"Diary\"" },
    };
    std::string diary = m_session->Marker("diary");
    ASSERT_TRUE(m_desktop->AddCustomShortcut("custom2", "Diary", "<Ctrl>F5", "'" + diary + "'"));
    for (const Row& row : rows) {
        if (!row.setting.empty()) {
            Lines arguments { "set" };
            arguments.insert(arguments.end(), row.setting.begin(), row.setting.end());
            ASSERT_TRUE(m_desktop->Gsettings(arguments)) << row.key;
        }
    }
    std::string before = m_desktop->Dump();

    auto binder = MakeBinder();
    ASSERT_TRUE(binder);
    std::vector<DesktopShortcut> shortcuts { { "F3", "'" + m_session->Marker("f3") + "'" } };
    for (const Row& row : rows)
        shortcuts.push_back({ row.key, "'" + m_session->Marker("trundo") + "'" });
    // A command GNOME cannot split is said as well.
    shortcuts.push_back({ "F4", "'unended" });
    Lines refused = binder->Bind(shortcuts);

    ASSERT_EQ(refused.size(), std::size(rows) + 1) << testing::PrintToString(refused);
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(
            refused[i].rfind(std::string(rows[i].key) + " is not bound: GNOME already gives it to ", 0), 0u)
            << refused[i];
        EXPECT_NE(refused[i].find(rows[i].said), std::string::npos) << refused[i];
    }
    EXPECT_EQ(refused.back().rfind("F4 is not bound: GNOME cannot read its command", 0), 0u)
        << refused.back();
    Lines list = m_desktop->CustomShortcutList();
    EXPECT_EQ(list.back(), CustomShortcutPath("trundo-f3"));
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                  [](const std::string& path) { return path.find("/trundo-") != std::string::npos; }),
        1);

    // The user's Ctrl+F5 still runs the user's program, not Trundo's.
    ASSERT_TRUE(m_desktop->Settle(Bin()));
    TapOnce(keys::kF5, { keys::kLeftCtrl });
    EXPECT_EQ(m_session->Launches(), Lines { "diary" });

    binder->RemoveAll();
    ASSERT_TRUE(m_desktop->TakeOutProbe());
    EXPECT_EQ(m_desktop->Dump(), before);
}

TEST_F(GnomeBinder, ThePaceIsGnomesKeyRepeatAndNoneWhenRepeatIsOff)
{
    auto binder = MakeBinder();
    ASSERT_TRUE(binder);
    struct Row {
        Lines settings; // of org.gnome.desktop.peripherals.keyboard
        std::optional<std::pair<int, int>> pace; // delay, interval in ms
    };
    const Row rows[] = {
        { {}, std::pair { 500, 30 } },
        { { "delay=250", "repeat-interval=45" }, std::pair { 250, 45 } },
        { { "repeat=false" }, std::nullopt },
    };
    for (const Row& row : rows) {
        for (const std::string& setting : row.settings) {
            size_t equals = setting.find('=');
            ASSERT_TRUE(m_desktop->Gsettings({ "set", "org.gnome.desktop.peripherals.keyboard",
                setting.substr(0, equals), setting.substr(equals + 1) }));
        }
        std::optional<RepeatPace> pace = binder->Pace();
        ASSERT_EQ(pace.has_value(), row.pace.has_value()) << testing::PrintToString(row.settings);
        if (pace) {
            EXPECT_EQ(pace->delay.count(), row.pace->first);
            EXPECT_EQ(pace->interval.count(), row.pace->second);
        }
    }
}

}
