// A save killed (SIGKILL) at a random moment: the settings file is always
// byte for byte the old table or the new one, never a mixture or a stub,
// and the only temporary file left is the one the kill interrupted.

#include "Files.h"
#include "LargeTables.h"
#include "Temporaries.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int CountLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        ++count;
    return count;
}

// Saves the table of seed once with the saving program; its exit status, and
// the time the save took in saveTime when asked.
int SaveOnce(uint32_t seed, std::chrono::microseconds* saveTime = nullptr)
{
    std::string output = testing::TempDir() + "/save_once." + std::to_string(getpid()) + ".out";
    unlink(output.c_str());
    Process saver({ SAVE_LOOP, "once", std::to_string(seed) }, {}, output);
    auto status = saver.Wait(30s);
    if (saveTime)
        *saveTime = std::chrono::microseconds(std::atoll(ReadFile(output).value_or("0").c_str()));
    unlink(output.c_str());
    return status.value_or(-1);
}

}

// Two hundred kills are too many for rounds through the window (each needs a
// fresh program, its window and two clicks: seconds a round), so a small
// program runs the very PrefsFile::Save of the program in a loop and is
// killed instead; the test below kills the real program in its window's
// "Save" a few times to show that it behaves the same.
TEST(KilledSave, TwoHundredKillsLeaveTheOldOrTheNewTableAndNoStrayTemporary)
{
    TempHome home;
    const std::string oldBytes = largetables::FileBytes(largetables::Texts(largetables::kOldSeed));
    const std::string newBytes = largetables::FileBytes(largetables::Texts(largetables::kNewSeed));
    ASSERT_EQ(SaveOnce(largetables::kOldSeed), 0) << "the first save failed";
    ASSERT_EQ(ReadFile(home.SettingsPath()), oldBytes);

    // Kill within about three saves' time, so that kills fall all over one.
    std::chrono::microseconds saveTime {};
    ASSERT_EQ(SaveOnce(largetables::kOldSeed, &saveTime), 0);
    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> delay(0, 3 * saveTime.count() + 2000);

    constexpr int kKills = 200;
    const auto budget = Clock::now() + 150s;
    int kills = 0, corrupt = 0, oldFiles = 0, newFiles = 0, interrupted = 0, mostTemporaries = 0;
    int leftover = temporaries::Count(home.ConfigHome());
    std::string output = home.Root() + "/save_loop.out";
    for (; kills < kKills && Clock::now() < budget; ++kills) {
        unlink(output.c_str());
        Process saver({ SAVE_LOOP, "loop" }, {}, output);
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadFile(output).value_or("").find("ready\n") != std::string::npos; }, 10s))
            << "the saving program never got ready in round " << kills;
        // The random moment of the kill is the case.
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        saver.Signal(SIGKILL);
        ASSERT_TRUE(saver.Wait(5s).has_value()) << "the killed saver never ended";

        std::string file = ReadFile(home.SettingsPath()).value_or("<missing>");
        if (file == oldBytes)
            ++oldFiles;
        else if (file == newBytes)
            ++newFiles;
        else
            ++corrupt;
        // A finished save clears what earlier kills left; before the first
        // save of a round finishes, the last round's leftover may remain.
        bool saved = CountLines(ReadFile(output).value_or(""), "saved") > 0;
        int allowed = saved ? 1 : leftover + 1;
        int now = temporaries::Count(home.ConfigHome());
        EXPECT_LE(now, allowed) << "round " << kills << " left " << now << " temporary files";
        interrupted += now > (saved ? 0 : leftover) ? 1 : 0;
        mostTemporaries = std::max(mostTemporaries, now);
        leftover = now;
    }
    std::printf("kills during save: %d, corrupt files: %d (old table %d, new table %d), kills that left the "
                "save's temporary file: %d, most temporary files at once: %d, one save: %lld us\n",
        kills, corrupt, oldFiles, newFiles, interrupted, mostTemporaries,
        static_cast<long long>(saveTime.count()));
    EXPECT_EQ(kills, kKills) << "the time budget ran out";
    EXPECT_EQ(corrupt, 0);
    // Kills that never hit a save in progress would prove nothing. How many
    // land inside one depends on the machine's speed (a sanitizer build
    // shifts it), so ask only for a good share.
    EXPECT_GT(interrupted, kills / 10) << "too few kills landed inside a save";
    EXPECT_GT(oldFiles, 0);
    EXPECT_GT(newFiles, 0);

    ASSERT_EQ(SaveOnce(largetables::kNewSeed), 0) << "the save after the kills failed";
    EXPECT_EQ(ReadFile(home.SettingsPath()), newBytes);
    EXPECT_EQ(temporaries::Count(home.ConfigHome()), 0)
        << "a successful save left earlier temporaries behind";
}

namespace {

// The texts of a settings file's bytes, slot by slot.
std::vector<std::string> TextsOf(const std::string& bytes)
{
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < bytes.size() && texts.size() < 39) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        texts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    texts.resize(39);
    return texts;
}

ino_t InodeOf(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Spins until the save's temporary file shows (or a new file stands at the
// path in place of before, or three seconds passed).
void WaitUntilSaveBegins(TrundoSession& session, ino_t before)
{
    auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline && temporaries::Count(session.Home().ConfigHome()) == 0
        && InodeOf(session.Home().SettingsPath()) == before)
        // Polls the file for the save's first trace; the case wants the kill soon after it.
        std::this_thread::sleep_for(100us);
}

}

TEST(KilledSave, TheRealProgramKilledDuringItsWindowsSaveLeavesTheOldOrTheNewTable)
{
    TrundoSession session;
    session.WriteSettings(largetables::Texts(largetables::kOldSeed));
    // Each kill comes at a random moment after the save's temporary file
    // appeared, within about two saves' time of a settings file near its
    // size limit, so that some kills land inside the save itself.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, 10000);

    constexpr int kRounds = 20;
    int kills = 0, corrupt = 0, oldFiles = 0, newFiles = 0, withTemporary = 0;
    int leftover = 0;
    for (; kills < kRounds; ++kills) {
        std::string before = ReadFile(session.Home().SettingsPath()).value_or("");
        // The first row is the first bound slot: deleting it empties that slot.
        std::vector<std::string> texts = TextsOf(before);
        for (int slot = 0; slot < 39; ++slot) {
            if (slot % 13 != 12 && !texts[size_t(slot)].empty()) {
                texts[size_t(slot)].clear();
                break;
            }
        }
        std::string after = TrundoSession::SettingsBytes(texts);

        Process& trundo = session.Start();

        ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
        ASSERT_TRUE(frames::OpenWindow(session)) << "round " << kills << ": the window never opened";
        frames::Click(session, frames::KeyRow(0));
        // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
        std::this_thread::sleep_for(250ms);
        frames::Click(session, frames::kDelete);
        // The window's thread handles the click, and Trundo shows that only in pixels: a settle.
        std::this_thread::sleep_for(250ms);
        // The click is not waited for: the save may be over before xdotool is.
        ino_t inode = InodeOf(session.Home().SettingsPath());
        Process click({ "xdotool", "mousemove", std::to_string(frames::kSave.x),
            std::to_string(frames::kSave.y), "click", "1" });
        WaitUntilSaveBegins(session, inode);
        // The random moment of the kill is the case.
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_TRUE(trundo.IsRunning()) << "round " << kills << ": trundo ended before the kill:\n"
                                        << ReadFile(session.OutputPath()).value_or("");
        trundo.Signal(SIGKILL);
        ASSERT_TRUE(trundo.Wait(5s).has_value());
        click.Wait(5s);

        std::string file = ReadFile(session.Home().SettingsPath()).value_or("<missing>");
        oldFiles += file == before ? 1 : 0;
        newFiles += file == after ? 1 : 0;
        corrupt += file != before && file != after ? 1 : 0;
        int now = temporaries::Count(session.Home().ConfigHome());
        EXPECT_LE(now, leftover + 1) << "round " << kills << " left " << now << " temporary files";
        withTemporary += now > leftover ? 1 : 0;
        leftover = now;
    }
    std::printf(
        "kills of trundo during its window's save: %d, corrupt files: %d (old table %d, new table %d), "
        "kills that left the save's temporary file: %d\n",
        kills, corrupt, oldFiles, newFiles, withTemporary);
    EXPECT_EQ(corrupt, 0);
    EXPECT_GT(withTemporary, 0) << "no kill landed inside a save";

    // The next save through the window writes the table and clears the rest.
    std::string before = ReadFile(session.Home().SettingsPath()).value_or("");
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
    ASSERT_TRUE(frames::OpenWindow(session));
    frames::Click(session, frames::kSave);
    ASSERT_TRUE(frames::WaitForWindowToClose(session)) << "\"Save\" did not close the window";
    EXPECT_TRUE(WaitUntil([&] { return temporaries::Count(session.Home().ConfigHome()) == 0; }))
        << "the save after the kills left " << temporaries::Count(session.Home().ConfigHome())
        << " temporary files";
    EXPECT_EQ(ReadFile(session.Home().SettingsPath()), before);
}
