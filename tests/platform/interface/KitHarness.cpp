/*
 * Builds a window filled with views, works it through an X server and records what its hooks and
 * messages report. Open has to come first: it sets the window, its X id and the origin that Click
 * adds to its points. Input then travels through xdotool to the window, whose hooks put events
 * into the Recorder, and the test thread reads them back under the same mutex. Drain and InWindow
 * post messages to the window and wait, so a test can order its checks after the window's work.
 */
#include "KitHarness.h"

#include "Message.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <sstream>

namespace kittest {

// Takes the highest byte first, so 0x6d61726b becomes "mark", the text Drain counts.
std::string CodeText(uint32 code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((code >> shift) & 0xff);
    return text;
}

// This is the kernel's id for the thread, the number ExpectInWindowThread compares with the
// window's Thread().
int32 CurrentThread()
{
    return int32(syscall(SYS_gettid));
}

TestWindow::TestWindow(Recorder& recorder_, uint32 flags)
    : BWindow(BRect(100, 100, 399, 299), "Kit test window", B_TITLED_WINDOW, flags)
    , recorder(recorder_)
{
    list = new TestList(recorder);
    for (int i = 0; i < 3; ++i)
        list->AddItem(Row("row " + std::to_string(i)));
    // The bar takes the list as its target, so the list has to exist by now.
    bar = new TestBar(recorder, list);
    menuBar = new BMenuBar(kMenuFrame, "menu", B_FOLLOW_NONE, B_ITEMS_IN_COLUMN, true);
    popUp = new BPopUpMenu("pop");
    for (const char* label : { "One", "Two", "Three" })
        popUp->AddItem(new BMenuItem(label, new BMessage(kPick)));
    popUp->ItemAt(0)->SetMarked(true);
    menuBar->AddItem(popUp);
    text = new BTextControl(kTextFrame, "text", nullptr, nullptr, nullptr, B_FOLLOW_LEFT | B_FOLLOW_TOP,
        B_WILL_DRAW | B_NAVIGABLE);
    okay = new BButton(kOkayFrame, "okay", "Okay", new BMessage(kOkay), B_FOLLOW_LEFT | B_FOLLOW_TOP,
        B_WILL_DRAW | B_NAVIGABLE);
    add = new BButton(
        kAddFrame, "add", "Add", new BMessage(kAdd), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    add->MakeDefault(true);
    AddChild(list);
    AddChild(bar);
    AddChild(menuBar);
    AddChild(text);
    AddChild(okay);
    AddChild(add);
}

// m_rows is freed after this body but before BWindow's destructor runs, so a list still holding
// rows would then point at freed items. Only direct children of the window are emptied.
TestWindow::~TestWindow()
{
    // Every list lets go of its rows before they are freed.
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (auto* listView = dynamic_cast<BListView*>(ChildAt(i)))
            listView->MakeEmpty();
    }
}

BStringItem* TestWindow::Row(const std::string& label)
{
    m_rows.push_back(std::make_unique<BStringItem>(label.c_str()));
    return m_rows.back().get();
}

void TestWindow::MessageReceived(BMessage* message)
{
    // Work from InWindow runs here and returns before the recording below, so it leaves no event.
    if (message->what == kCall) {
        void* work = nullptr;
        message->FindPointer("work", &work);
        (*static_cast<std::function<void()>*>(work))();
        return;
    }
    Event event { CodeText(message->what), 0, CurrentThread(), {} };
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i)
        event.paths.push_back(ref.path);
    recorder.Add(std::move(event));
}

void KitTest::SetUp() { }

void KitTest::TearDown()
{
    // The window is null when Open never ran. Quit needs the lock held and deletes the window, so
    // the pointer is dead afterwards.
    if (window && window->Lock())
        window->Quit();
}

void KitTest::Open(uint32 flags)
{
    window = new TestWindow(recorder, flags);
    window->Show();
    std::vector<std::string> found;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        found = xvfb.FindWindows("^Kit test window$");
        return !found.empty();
    })) << "the window never appeared on the X server";
    windowId = found.front();
    std::string geometry = xvfb.XdotoolOutput({ "getwindowgeometry", "--shell", windowId });
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        // Searching back from position 0 matches only a prefix: "X=412" sets originX to 412, and
        // other lines are passed over.
        if (line.rfind("X=", 0) == 0)
            originX = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0)
            originY = std::stoi(line.substr(2));
    }
    // The pointer rests inside the window, so that keys go there.
    xvfb.Xdotool({ "mousemove", std::to_string(originX + 380), std::to_string(originY + 280) });
    xvfb.Xdotool({ "windowfocus", "--sync", windowId });
}

void KitTest::Click(float x, float y)
{
    // Rounds to the nearest pixel before adding the origin: x 30.6 with originX 100 clicks at 131.
    ASSERT_EQ(0,
        xvfb.Xdotool({ "mousemove", std::to_string(originX + int(std::lround(x))),
            std::to_string(originY + int(std::lround(y))), "click", "1" }));
}

void KitTest::Press(const std::string& keys)
{
    ASSERT_EQ(0, xvfb.Xdotool({ "key", keys }));
}

void KitTest::Drain()
{
    // Counted before posting, since the window may handle the marker at once; a later count could
    // include it and the wait would never succeed. Markers from earlier calls stay in the
    // recorder, hence "more than before" and not "one".
    int before = recorder.Count("mark");
    BMessage marker(kMarker);
    ASSERT_EQ(B_OK, window->PostMessage(&marker));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return recorder.Count("mark") > before; }))
        << "the window never handled a message posted to it";
}

// Call this from outside the window's thread only: from inside, the wait would block the very
// thread that has to run the work.
void KitTest::InWindow(const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::function<void()> call = [&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        doneChanged.notify_all();
    };
    BMessage message(kCall);
    message.AddPointer("work", &call);
    ASSERT_EQ(B_OK, window->PostMessage(&message));
    std::unique_lock lock(mutex);
    // The predicate covers work that finished before this wait began, when the notification has
    // already gone by.
    ASSERT_TRUE(doneChanged.wait_for(lock, std::chrono::seconds(5), [&] { return done; }))
        << "the window never ran the work posted to it";
}

void KitTest::ExpectInWindowThread(const std::string& what)
{
    // With no matching event nothing is checked, so wait for the event first.
    for (const Event& event : recorder.Events()) {
        if (event.what == what) {
            EXPECT_EQ(window->Thread(), event.thread) << what << " ran outside the window's thread";
        }
    }
}

void KitTest::SaveScreenshot(const std::string& name)
{
    EXPECT_TRUE(xvfb.Screenshot(std::string(ARTEFACT_DIR) + "/" + name + ".png"));
}

}
