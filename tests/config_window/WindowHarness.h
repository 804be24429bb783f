#pragma once

// In-process harness for the configuration window: a fresh home, an X
// server of the test's own, an application whose loop runs in a thread of
// the test and records what reaches it, and a ConWin over a BindingTable
// that the test fills. The test drives the window the way its controls do
// (posting their messages, selecting rows, choosing pop-up items) and reads
// the views back with the window locked.

#include "BindingTable.h"
#include "ConWin.h"
#include "TempHome.h"
#include "Xvfb.h"

#include <Application.h>
#include <ListView.h>
#include <MenuBar.h>
#include <PopUpMenu.h>
#include <TextControl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace windowtest {

/// Everything that reached a looper, in order, by code.
class Recorder {
public:
    void Add(uint32 code);
    std::vector<uint32> Codes() const;
    int Count(uint32 code) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<uint32> m_codes;
};

/// The application side: records every command, About and quit request.
class RecordingApp : public BApplication {
public:
    RecordingApp();
    void MessageReceived(BMessage* message) override;
    void AboutRequested() override;
    bool QuitRequested() override;

    Recorder& Received() { return m_received; }
    /// Called in the application's thread, with its lock held, when "sapp" arrives.
    std::function<void()> onSave;

private:
    Recorder m_received;
};

/// One row of the window: the key list's text beside the program list's.
struct Row {
    std::string key;
    std::string program;
    bool operator==(const Row&) const = default;
};
using Rows = std::vector<Row>;
void PrintTo(const Row& row, std::ostream* out);

/// (slot number, text) pairs for filling a table.
using Slots = std::vector<std::pair<int32, std::string>>;

class WindowFixture : public testing::Test {
protected:
    WindowFixture();
    ~WindowFixture() override;

    /// Fills the table, builds the window in the application's thread
    /// (under its lock, as "conf" does) and shows it.
    void Open(const Slots& slots = {}, BRect frame = BRect(50, 50, 445, 330));

    /// Lets the window handle everything posted so far, and what that posts
    /// in turn (a pop-up's "cpop" makes the key list post "desp").
    void Settle();
    /// Posts a command with its code alone, as a control does, and settles.
    void Post(uint32 code);
    void PostMessage(const BMessage& message);

    /// Runs f with the window locked; its result.
    template <typename F> auto Locked(F f)
    {
        EXPECT_TRUE(m_window->Lock()) << "the window could not be locked";
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            m_window->Unlock();
        } else {
            auto result = f();
            m_window->Unlock();
            return result;
        }
    }

    // The views, found by name as the user would find them on screen.
    BListView* ProgramList() const;
    BListView* KeyList() const;
    BMenuBar* Bar(const char* name) const;
    BMenu* PopUp(const char* barName) const;
    BTextControl* TextField() const;

    Rows ShownRows();
    std::string FieldText();
    /// The key list's and the program list's CurrentSelection(0).
    std::pair<int32, int32> Selections();
    /// The indices of the marked items of the modifier and key pop-ups.
    std::pair<int32, int32> MarkedPair();

    /// The user picks an item in a pop-up: it is marked and sends its "cpop".
    void Choose(const char* barName, int32 index);
    /// Both pop-ups, modifier first.
    void ChoosePair(int32 group, int32 key);
    /// The user clicks a row of a list.
    void SelectRow(BListView* list, int32 row);
    /// The user types a text into the field (replacing what it holds).
    void Type(const std::string& text);

    /// Waits for the window to close; false when it never did.
    bool WaitForWindowToClose();
    bool WindowOpen() const;

    testsupport::TempHome m_home;
    testsupport::Xvfb m_xvfb;
    BindingTable m_table;
    RecordingApp* m_app = nullptr;
    std::thread m_appThread;
    ConWin* m_window = nullptr;
    Recorder m_windowReceived;
    std::atomic<int> m_syncs { 0 };
    int m_syncsPosted = 0;
};

}
