// The desktop keyboard: presses handed to it become taps in its report, and
// the keys the application binds reach the desktop's binder as commands
// that run this program with --press, in the background, with none at quit
// waited for within a deadline.

#include "input/DesktopKeyboard.h"
#include "input/KeyCodes.h"
#include "input/ShellWords.h"

#include "KeyStates.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Drives DesktopKeyboard from both sides. Presses go in through TakePress and come out of Read as
// key reports, while bound keys go in through SetBoundKeys and come out at a RecordingBinder as
// shortcuts with commands. Binding is waited for, as it happens in the background; removal is
// checked as soon as SetBoundKeys returns, since an empty list makes that call wait, up to a
// deadline.
constexpr uint32 kShift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
// A press says only that Shift or Ctrl was held, not which one, and is reported as the left key:
// the general bit together with the left one.
constexpr uint32 kCtrl = B_CONTROL_KEY | B_LEFT_CONTROL_KEY;

// Stands in for the desktop's binder and keeps each list it is given. The mutex guards all fields,
// since the keyboard may call in from another thread while the test reads. RemoveAll can be held
// up to play a desktop that does not answer.
class RecordingBinder : public DesktopBinder {
public:
    std::vector<std::string> Bind(const std::vector<DesktopShortcut>& shortcuts) override
    {
        std::lock_guard guard(m_mutex);
        m_bound.push_back(shortcuts);
        return {};
    }
    void RemoveAll() override
    {
        std::unique_lock lock(m_mutex);
        // Waiting gives up the mutex, so the test can still call HoldRemoval to end the wait. The
        // removal is counted only after that.
        m_released.wait(lock, [this] { return !m_holdRemoval; });
        ++m_removals;
    }

    // Returns a copy, so the caller can go through it without the lock.
    std::vector<std::vector<DesktopShortcut>> Bound()
    {
        std::lock_guard guard(m_mutex);
        return m_bound;
    }
    int Removals()
    {
        std::lock_guard guard(m_mutex);
        return m_removals;
    }
    void HoldRemoval(bool hold)
    {
        {
            std::lock_guard guard(m_mutex);
            m_holdRemoval = hold;
        }
        // Notified after the inner block has released the mutex, so the woken thread can take it
        // at once.
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<std::vector<DesktopShortcut>> m_bound;
    int m_removals = 0;
    bool m_holdRemoval = false;
};

}

TEST(DesktopKeyboard, APressIsATapOfThatKeyInItsGroup)
{
    struct Row {
        int functionKey;
        bool shift;
        bool ctrl;
        uint32 modifiers;
    };
    // Function keys count from 0: 2 is F3, 11 is F12 and 0 is F1.
    const Row rows[] = { { 2, false, false, 0 }, { 2, true, false, kShift }, { 11, false, true, kCtrl },
        { 0, true, true, kShift | kCtrl } };
    DesktopKeyboard keyboard(nullptr, "", "/bin/trundo");
    for (const Row& row : rows) {
        keyboard.TakePress(row.functionKey, row.shift, row.ctrl, KeyState::Clock::now());
        key_info info {};
        ASSERT_EQ(keyboard.Read(&info), B_OK);
        // The codes of F1 to F12 are consecutive, so 2 gives the code of F3. The set must match
        // exactly, so a modifier that was not asked for fails the row.
        std::set<int> expected { keycode::kF1 + row.functionKey };
        if (row.shift)
            expected.insert(keycode::kLeftShift);
        if (row.ctrl)
            expected.insert(keycode::kLeftControl);
        EXPECT_EQ(Codes(info), expected) << "F" << row.functionKey + 1;
        EXPECT_EQ(info.modifiers, row.modifiers) << "F" << row.functionKey + 1;
        // The tap is over: the next report holds every key up.
        ASSERT_EQ(keyboard.Read(&info), B_OK);
        EXPECT_TRUE(Codes(info).empty());
    }
    // 12 and -1 lie just outside the valid range of 0 to 11.
    keyboard.TakePress(12, false, false, KeyState::Clock::now());
    keyboard.TakePress(-1, false, false, KeyState::Clock::now());
    key_info info {};
    keyboard.Read(&info);
    EXPECT_TRUE(Codes(info).empty()) << "a key that is none of F1 to F12 is no press";
}

TEST(DesktopKeyboard, TheBoundKeysReachTheBinderAsCommandsThatPressThem)
{
    auto binder = std::make_unique<RecordingBinder>();
    // Taken before the move below, after which the keyboard owns the binder. The pointer is good
    // for as long as the keyboard lives.
    RecordingBinder* recording = binder.get();
    const std::string program = ShellQuoted("/opt/my apps/trundo");
    DesktopKeyboard keyboard(std::move(binder), "sway", program);

    keyboard.SetBoundKeys({ "F3", "Shift+F3" });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !recording->Bound().empty(); }, 5s));
    std::vector<DesktopShortcut> shortcuts = recording->Bound().back();
    ASSERT_EQ(shortcuts.size(), 2u);
    EXPECT_EQ(shortcuts[0].key, "F3");
    // The program arrives already quoted and is used as it is: only the space in "my apps" stands
    // in quotes, which a shell joins back into one word.
    EXPECT_EQ(shortcuts[0].command, "/opt/my' 'apps/trundo --press F3");
    EXPECT_EQ(shortcuts[1].key, "Shift+F3");
    EXPECT_EQ(shortcuts[1].command, "/opt/my' 'apps/trundo --press Shift+F3");

    // With none, as the program quits, the call returns once they are gone.
    keyboard.SetBoundKeys({});
    // Read without waiting: had the call returned before the removal was done, the count could
    // still be 0.
    EXPECT_EQ(recording->Removals(), 1);
}

TEST(DesktopKeyboard, ADesktopThatDoesNotDropTheShortcutsHoldsTheQuitOnlyUntilTheDeadline)
{
    auto binder = std::make_unique<RecordingBinder>();
    RecordingBinder* recording = binder.get();
    // Set before the keyboard exists, so no removal can slip through first.
    recording->HoldRemoval(true);
    DesktopKeyboard keyboard(std::move(binder), "sway", "/bin/trundo");
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    keyboard.SetBoundKeys({});
    auto waited = std::chrono::steady_clock::now() - start;
    std::string said = testing::internal::GetCapturedStderr();
    // The lower bound shows that the call really waited for the binder, the upper one that it gave
    // up; the 5 s on top leave room for a slow machine.
    EXPECT_GE(waited, DesktopKeyboard::kRemovalDeadline);
    EXPECT_LT(waited, DesktopKeyboard::kRemovalDeadline + 5s);
    EXPECT_NE(said.find("sway's shortcuts for Trundo may be left: sway did not answer within 5 s"),
        std::string::npos)
        << said;
    // The binder answers at last, so the keyboard can end.
    recording->HoldRemoval(false);
}

TEST(DesktopKeyboard, WithoutABinderTheKeysAreTheUsersToBind)
{
    DesktopKeyboard keyboard(nullptr, "", "/bin/trundo");
    EXPECT_EQ(keyboard.DesktopName(), "");
    // Neither call waits for anything.
    keyboard.SetBoundKeys({ "F3" });
    keyboard.SetBoundKeys({});
}
