/*
 * Runs a real configuration window for a test and lets the test's thread drive and read it. The
 * fixture starts a RecordingApp in a thread of its own; Open() fills the slot table, has the
 * application build the window, and waits for it. Actions such as Post() and Choose() end in
 * Settle(), which returns once the window has worked through its queue, so the readers that follow
 * see the result. Application and window write the codes they receive to a Recorder, whose mutex
 * lets the test's thread read them. Open() must come before any call that uses m_window.
 */
#include "WindowHarness.h"

#include "Commands.h"
#include "Wait.h"

#include <AppDefs.h>
#include <ListItem.h>
#include <MenuItem.h>

#include <ostream>

namespace windowtest {

namespace {

    constexpr uint32 kSync = FourCharCode("tsyn");
    constexpr uint32 kBuild = FourCharCode("tbld");

    // The window under test: ConWin itself, with a mark at the front of its
    // queue handling that tells the test how far the window has got.
    class ObservedWindow : public ConWin {
    public:
        ObservedWindow(char** slots, BRect frame, Recorder* received, std::atomic<int>* syncs)
            : ConWin(slots, frame)
            , m_received(received)
            , m_syncs(syncs)
        {
        }

        // Sync marks are counted and swallowed, so neither the record nor ConWin sees them. Other
        // codes are recorded before ConWin handles them: a recorded code alone does not mean that
        // its work is done.
        void MessageReceived(BMessage* message) override
        {
            if (message->what == kSync) {
                m_syncs->fetch_add(1);
                return;
            }
            m_received->Add(message->what);
            ConWin::MessageReceived(message);
        }

    private:
        Recorder* m_received;
        std::atomic<int>* m_syncs;
    };

    // Set by Open() before it posts kBuild, since that message carries only a code. It captures
    // locals of Open() by reference, so it must run while Open() is still waiting.
    std::function<void()> g_build;

}

void Recorder::Add(uint32 code)
{
    std::lock_guard lock(m_mutex);
    m_codes.push_back(code);
}

std::vector<uint32> Recorder::Codes() const
{
    std::lock_guard lock(m_mutex);
    return m_codes;
}

int Recorder::Count(uint32 code) const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (uint32 each : m_codes)
        count += each == code;
    return count;
}

void Recorder::Clear()
{
    std::lock_guard lock(m_mutex);
    m_codes.clear();
}

RecordingApp::RecordingApp()
    : BApplication("application/x-vnd.velmora-trundo-window-test")
{
}

void RecordingApp::MessageReceived(BMessage* message)
{
    if (message->what == kBuild) {
        g_build();
        return;
    }
    // The save hook runs before "sapp" is recorded: a test that sees it
    // recorded also sees what the hook stored.
    if (message->what == kCmdSave && onSave)
        onSave();
    // The About request is recorded once, by the hook it leads to.
    if (message->what != B_ABOUT_REQUESTED)
        m_received.Add(message->what);
    // The base class turns B_ABOUT_REQUESTED into the call to AboutRequested() below, so this call
    // must stay for About to be recorded.
    BApplication::MessageReceived(message);
}

void RecordingApp::AboutRequested()
{
    m_received.Add(B_ABOUT_REQUESTED);
}

bool RecordingApp::QuitRequested()
{
    m_received.Add(B_QUIT_REQUESTED);
    return BApplication::QuitRequested();
}

void PrintTo(const Row& row, std::ostream* out)
{
    *out << "{\"" << row.key << "\", \"" << row.program << "\"}";
}

WindowFixture::WindowFixture()
{
    m_app = new RecordingApp();
    m_appThread = std::thread([this] { m_app->Run(); });
}

WindowFixture::~WindowFixture()
{
    // The application's quit closes a window that is still open.
    m_app->PostMessage(B_QUIT_REQUESTED);
    // Run() must have returned before the application is deleted.
    m_appThread.join();
    delete m_app;
}

void WindowFixture::Open(const Slots& slots, BRect frame)
{
    for (const auto& [slot, text] : slots)
        m_table.Replace(slot, text.c_str());
    // Built and shown in the application's thread, as "conf" does it.
    std::atomic<bool> built = false;
    g_build = [&] {
        m_window = new ObservedWindow(m_table.Slots(), frame, &m_windowReceived, &m_syncs);
        m_window->Show();
        // Set last: a test thread that sees the flag also sees m_window, as the atomic store and
        // load order the two.
        built = true;
    };
    m_app->PostMessage(kBuild);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return built.load(); }))
        << "the application never built the window";
    Settle();
}

void WindowFixture::Settle()
{
    // Three rounds: each one drains what was queued before it, including
    // what the previous round's messages posted.
    for (int round = 0; round < 3; round++) {
        // Each round waits for its own mark: with 3 marks already posted the rounds wait for 4, 5
        // and 6. Only the window's queue is covered, not what the window posts to the application.
        int target = ++m_syncsPosted;
        m_window->PostMessage(kSync);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return m_syncs.load() >= target; }))
            << "the window never got through its queue";
    }
}

void WindowFixture::Post(uint32 code)
{
    m_window->PostMessage(code);
    Settle();
}

void WindowFixture::PostMessage(const BMessage& message)
{
    BMessage copy(message);
    m_window->PostMessage(&copy);
    Settle();
}

BListView* WindowFixture::ProgramList() const
{
    return dynamic_cast<BListView*>(m_window->FindView("listan"));
}

BListView* WindowFixture::KeyList() const
{
    return dynamic_cast<BListView*>(m_window->FindView("keylistan"));
}

BMenuBar* WindowFixture::Bar(const char* name) const
{
    return dynamic_cast<BMenuBar*>(m_window->FindView(name));
}

BMenu* WindowFixture::PopUp(const char* barName) const
{
    BMenuBar* bar = Bar(barName);
    return bar != nullptr ? bar->SubmenuAt(0) : nullptr;
}

BTextControl* WindowFixture::TextField() const
{
    return dynamic_cast<BTextControl*>(m_window->FindView("intext"));
}

Rows WindowFixture::ShownRows()
{
    return Locked([&] {
        Rows rows;
        BListView* keys = KeyList();
        BListView* programs = ProgramList();
        // The longer list sets the count, so three keys against two programs give a third row with
        // "<missing>" as its program instead of hiding the mismatch.
        int32 count = std::max(keys->CountItems(), programs->CountItems());
        for (int32 row = 0; row < count; row++) {
            auto* key = dynamic_cast<BStringItem*>(keys->ItemAt(row));
            auto* program = dynamic_cast<BStringItem*>(programs->ItemAt(row));
            rows.push_back({ key != nullptr ? key->Text() : "<missing>",
                program != nullptr ? program->Text() : "<missing>" });
        }
        return rows;
    });
}

std::string WindowFixture::FieldText()
{
    return Locked([&] { return std::string(TextField()->Text()); });
}

std::pair<int32, int32> WindowFixture::Selections()
{
    return Locked(
        [&] { return std::pair(KeyList()->CurrentSelection(0), ProgramList()->CurrentSelection(0)); });
}

std::pair<int32, int32> WindowFixture::MarkedPair()
{
    return Locked([&] {
        BMenu* modifiers = PopUp("menum");
        BMenu* keys = PopUp("menuf");
        return std::pair(modifiers->IndexOf(modifiers->FindMarked()), keys->IndexOf(keys->FindMarked()));
    });
}

void WindowFixture::Choose(const char* barName, int32 index)
{
    Locked([&] {
        BMenuItem* item = PopUp(barName)->ItemAt(index);
        item->SetMarked(true);
        item->Invoke();
    });
    // Outside Locked: the window needs its lock to handle messages, so waiting while holding it
    // would run into the timeout.
    Settle();
}

void WindowFixture::ChoosePair(int32 group, int32 key)
{
    Choose("menum", group);
    Choose("menuf", key);
}

void WindowFixture::SelectRow(BListView* list, int32 row)
{
    Locked([&] { list->Select(row); });
    Settle();
}

void WindowFixture::Type(const std::string& text)
{
    Locked([&] { TextField()->SetText(text.c_str()); });
}

bool WindowFixture::WindowOpen() const
{
    // Asks the application, as m_window would point to a deleted object once the window has
    // closed.
    return m_app->CountWindows() != 0;
}

bool WindowFixture::WaitForWindowToClose()
{
    bool closed = testsupport::WaitUntil([&] { return !WindowOpen(); });
    if (closed)
        m_window = nullptr;
    return closed;
}

}
