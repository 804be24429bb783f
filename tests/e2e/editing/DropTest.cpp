// Files dragged onto the configuration window of the real trundo through
// XDND, as a file manager drags them: onto the window's background, the text
// field and either list. The text field then shows what the user would bind
// (a program's signature, else the file's own path), "Add" and "Use" make
// the hotkey launch it, and "Save" writes those exact bytes.

#include "Barrier.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"
#include "XdndSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace editing;
using namespace std::chrono_literals;

namespace {

struct DropCase {
    const char* what;
    std::string uriList;
    Point where; // window point of the drop
    std::string field; // what the text field shows afterwards
    int group;
    int key;
    std::string launched; // the line its hotkey writes to the launch log
};

std::string Uris(std::initializer_list<std::string> paths)
{
    std::string list;
    for (const std::string& path : paths)
        list += FileUri(path) + "\r\n";
    return list;
}

class Drops : public testing::Test {
protected:
    void SetUp() override
    {
        // The drop target writes its launches into the same log as the markers.
        setenv("TRUNDO_DROPTEST_LOG", m_session.LogPath().c_str(), 1);
        std::filesystem::create_directories(Dir());
    }
    void TearDown() override { unsetenv("TRUNDO_DROPTEST_LOG"); }

    std::string Dir() { return m_session.Home().Home() + "/drops"; }

    // A program at path that appends name to the launch log.
    std::string MarkerAt(const std::string& path, const std::string& name)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteExecutable(path, "#!/bin/sh\necho '" + name + "' >> '" + m_session.LogPath() + "'\n");
        return path;
    }

    // Starts trundo on texts, with the sentinel bound, and opens the window.
    void StartWithWindow(std::vector<std::string> texts)
    {
        m_barrier.Bind(texts);
        m_session.WriteSettings(texts);
        m_session.Start();
        ASSERT_TRUE(m_session.WaitUntilListening()) << "trundo never listened for hand-offs";
        ASSERT_TRUE(m_driver.Open()) << "the configuration window never opened";
    }

    // Drops the URI list at a window point and waits for the drop to end.
    void Drop(const std::string& type, const std::string& data, Point where, const char* what)
    {
        unsigned long window = m_driver.WindowId();
        ASSERT_NE(window, 0ul) << what << ": no configuration window to drop onto";
        XdndOutcome outcome
            = XdndDrop(m_session.X().DisplayName(), window, 50 + where.x, 50 + where.y, type, data);
        EXPECT_TRUE(outcome.finished || !outcome.accepted)
            << what << ": the window neither finished nor refused the drop: " << outcome.error;
    }

    std::string Settings() { return ReadFile(m_session.Home().SettingsPath()).value_or("<missing>"); }

    TrundoSession m_session;
    WindowDriver m_driver { m_session };
    // Ctrl+F11, which no drop binds.
    Barrier m_barrier { m_session, 26 + 10, "ctrl+F11" };
};

}

TEST_F(Drops, EachKindOfFileFillsTheFieldAndItsHotkeyLaunchesIt)
{
    const std::string plain = MarkerAt(Dir() + "/tool", "plain");
    const std::string odd = MarkerAt(Dir() + "/with space/100% caf\xe9 tool", "odd name");
    const std::string linkTarget = MarkerAt(Dir() + "/real/target", "link target");
    const std::string link = Dir() + "/link to target";
    ASSERT_EQ(symlink(linkTarget.c_str(), link.c_str()), 0);
    const std::string entryMarker = MarkerAt(Dir() + "/entry-program", "desktop entry");
    const std::string entryPath = m_session.Home().DataHome() + "/applications/trundo-dropentry.desktop";
    std::filesystem::create_directories(std::filesystem::path(entryPath).parent_path());
    WriteFile(entryPath,
        "[Desktop Entry]\nType=Application\nName=Drop entry\nExec=" + entryMarker + "\nTerminal=false\n");
    // An entry that is no installed application, and one whose name is too
    // long for a signature: both give their path, which launches them too.
    // The loose one is marked trusted (executable), as an entry outside the
    // applications folders must be to launch.
    const std::string looseEntry = Dir() + "/loose.desktop";
    WriteFile(looseEntry,
        "[Desktop Entry]\nType=Application\nName=Loose\nExec="
            + MarkerAt(Dir() + "/loose-program", "loose entry") + "\nTerminal=false\n",
        0755);
    const std::string longEntry
        = m_session.Home().DataHome() + "/applications/" + std::string(230, 'n') + ".desktop";
    WriteFile(longEntry,
        "[Desktop Entry]\nType=Application\nName=Long\nExec="
            + MarkerAt(Dir() + "/long-program", "long entry") + "\nTerminal=false\n");
    // The drop target has never run: the drop alone must make its signature
    // launch it.

    ASSERT_NO_FATAL_FAILURE(StartWithWindow({}));
    const DropCase drops[] = {
        { "a plain file on the background", Uris({ plain }), kDropOnBackground, plain, 0, 0, "plain" },
        { "a name with spaces, % and a byte that is not UTF-8, on the field", Uris({ odd }), kDropOnField,
            odd, 1, 1, "odd name" },
        { "our own executable, on the program list", Uris({ DROP_TARGET }), kDropOnPrograms,
            "application/x-vnd.trundo-droptest", 2, 2, "droptest" },
        { "a desktop entry, on the key list", Uris({ entryPath }), kDropOnKeys,
            "application/x-vnd.trundo-dropentry", 0, 3, "desktop entry" },
        { "a symbolic link, on the field", Uris({ link }), kDropOnField, link, 1, 4, "link target" },
        { "two files at once, on the background", Uris({ plain, odd }), kDropOnBackground, plain, 2, 5,
            "plain" },
        { "a desktop entry outside the applications folders, on the program list", Uris({ looseEntry }),
            kDropOnPrograms, looseEntry, 0, 6, "loose entry" },
        { "a desktop entry whose name is too long for a signature, on the key list", Uris({ longEntry }),
            kDropOnKeys, longEntry, 1, 7, "long entry" },
    };

    std::vector<std::string> expected(39);
    m_barrier.Bind(expected);
    for (const DropCase& drop : drops) {
        SCOPED_TRACE(drop.what);
        m_driver.TypeIntoField("placeholder");
        ASSERT_NO_FATAL_FAILURE(Drop("text/uri-list", drop.uriList, drop.where, drop.what));
        // The window's looper fills the field after the drop has ended.
        EXPECT_TRUE(WaitUntil([&] { return m_driver.FieldText() == drop.field; }))
            << "the field holds " << m_driver.FieldText();
        // The pair has no entry yet, so picking it keeps the dropped text.
        m_driver.PickPair(drop.group, drop.key);
        m_driver.Click(kAdd);
        expected[drop.group * 13 + drop.key] = drop.field;
    }
    // For the record: the rows as the window draws them.
    EXPECT_TRUE(m_session.X().Screenshot(std::string(SCREENSHOT_DIR) + "/dropped-rows.png"));
    ASSERT_TRUE(m_driver.ClickToClose(kUse)) << "\"Use\" did not close the window";

    std::multiset<std::string> launched;
    for (const DropCase& drop : drops) {
        SCOPED_TRACE(drop.what);
        const char* modifier[] = { "", "shift+", "ctrl+" };
        size_t before = m_session.Launches().size();
        m_session.X().Xdotool(
            { "key", modifier[drop.group] + std::string("F") + std::to_string(drop.key + 1) });
        EXPECT_TRUE(m_session.WaitForLaunches(before + 1, 5s)) << "the hotkey launched nothing";
        // A second launch would stand before the sentinel's.
        EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
        auto lines = m_session.Launches();
        if (lines.size() > before) {
            EXPECT_EQ(lines.back(), drop.launched);
        }
        EXPECT_EQ(lines.size(), before + 1) << "the hotkey launched more than once";
    }

    // The table holds the dropped texts byte for byte: the next window saves them.
    ASSERT_TRUE(m_driver.Open()) << "the window never opened again";
    ASSERT_TRUE(m_driver.ClickToClose(kSave)) << "\"Save\" did not close the window";
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes(expected); }))
        << "the saved file does not hold the dropped texts byte for byte";
}

TEST_F(Drops, DropsThatNameNoReadableFileLeaveTheFieldAsItWas)
{
    const std::string folder = Dir() + "/a folder";
    std::filesystem::create_directories(folder);
    // Opening a pipe without a writer for reading would wait for one.
    const std::string pipe = Dir() + "/a pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_NO_FATAL_FAILURE(StartWithWindow({}));
    m_driver.TypeIntoField("kept");

    const struct {
        const char* what;
        const char* type;
        std::string data;
        Point where;
    } drops[] = {
        { "plain text", "text/plain", "just some words", kDropOnField },
        { "plain text that looks like a path", "text/plain", "/bin/sh", kDropOnBackground },
        { "a web address", "text/uri-list", "http://example.com/tool\r\n", kDropOnField },
        { "a file that does not exist", "text/uri-list", Uris({ Dir() + "/gone" }), kDropOnPrograms },
        { "a folder", "text/uri-list", Uris({ folder }), kDropOnKeys },
        { "a named pipe", "text/uri-list", Uris({ pipe }), kDropOnField },
        { "a device", "text/uri-list", Uris({ "/dev/zero" }), kDropOnBackground },
    };
    // Each drop is followed by a choice of a pair of its own and "Add",
    // which the window's looper handles after the drop: what the field held
    // then is what the saved file holds for that pair.
    std::vector<std::string> expected;
    m_barrier.Bind(expected);
    int key = 0;
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        ASSERT_NO_FATAL_FAILURE(Drop(drop.type, drop.data, drop.where, drop.what));
        m_driver.PickPair(0, key);
        m_driver.Click(kAdd);
        expected[size_t(key++)] = "kept";
        EXPECT_EQ(m_driver.FieldText(), "kept");
    }

    // The field went on holding what the user typed, and the window still works.
    ASSERT_TRUE(m_driver.ClickToClose(kSave)) << "\"Save\" did not close the window";
    EXPECT_TRUE(WaitUntil([&] { return Settings() == TrundoSession::SettingsBytes(expected); }))
        << "the saved file does not hold the typed text at each drop's key";
    EXPECT_TRUE(m_session.Running().IsRunning()) << "a drop ended the program:\n"
                                                 << ReadFile(m_session.OutputPath()).value_or("");
}
