#pragma once

// A window with one of each kind of view, shown on the test's own X server,
// and the means to work it as a user would: clicks and keys through xdotool
// at pixel positions inside the window. Hooks record what they saw and in
// which thread, so tests can check that input reaches the window's thread.

#include "Box.h"
#include "Button.h"
#include "ListItem.h"
#include "ListView.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ScrollBar.h"
#include "TextControl.h"
#include "Window.h"

#include "TempHome.h"
#include "Wait.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kittest {

constexpr uint32 kOkay = FourCharCode("okay");
constexpr uint32 kAdd = FourCharCode("addd");
constexpr uint32 kPick = FourCharCode("pick");
constexpr uint32 kMarker = FourCharCode("mark");
constexpr uint32 kCall = FourCharCode("call");

// Frames of the test window's views, in window coordinates.
constexpr BRect kListFrame(10, 10, 150, 110);
constexpr BRect kBarFrame(152, 10, 166, 110);
constexpr BRect kMenuFrame(10, 130, 40, 150);
constexpr BRect kTextFrame(110, 130, 290, 150);
constexpr BRect kOkayFrame(10, 170, 60, 190);
constexpr BRect kAddFrame(80, 170, 130, 190);

struct Event {
    std::string what; // "selection", "value", or a message code as text
    float value = 0; // the selection's first row or the bar's value
    int32 thread = 0; // the thread the hook ran in
    std::vector<std::string> paths; // the refs of a B_SIMPLE_DATA, in order
};

class Recorder {
public:
    void Add(Event event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    std::vector<Event> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int Count(const std::string& what) const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const Event& event : m_events)
            count += event.what == what;
        return count;
    }
    /// The paths of the last B_SIMPLE_DATA.
    std::vector<std::string> LastPaths() const
    {
        std::lock_guard lock(m_mutex);
        for (auto event = m_events.rbegin(); event != m_events.rend(); ++event)
            if (event->what == "DATA")
                return event->paths;
        return {};
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

std::string CodeText(uint32 code);
int32 CurrentThread();

class TestList : public BListView {
public:
    TestList(Recorder& recorder)
        : BListView(kListFrame, "list", B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT | B_FOLLOW_TOP,
            B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE)
        , m_recorder(recorder)
    {
    }
    void SelectionChanged() override
    {
        m_recorder.Add({ "selection", float(CurrentSelection(0)), CurrentThread(), {} });
    }

private:
    Recorder& m_recorder;
};

class TestBar : public BScrollBar {
public:
    TestBar(Recorder& recorder, BView* target)
        : BScrollBar(kBarFrame, "bar", target, 0, 100, B_VERTICAL)
        , m_recorder(recorder)
    {
    }
    void ValueChanged(float value) override
    {
        m_recorder.Add({ "value", value, CurrentThread(), {} });
        BScrollBar::ValueChanged(value);
    }

private:
    Recorder& m_recorder;
};

class TestWindow : public BWindow {
public:
    TestWindow(Recorder& recorder, uint32 flags);
    ~TestWindow() override;
    void MessageReceived(BMessage* message) override;
    /// A new row that the window frees when it goes (a list does not own
    /// its items); for lists of this window only.
    BStringItem* Row(const std::string& label);

    Recorder& recorder;
    TestList* list;
    TestBar* bar;
    BMenuBar* menuBar;
    BPopUpMenu* popUp;
    BTextControl* text;
    BButton* okay;
    BButton* add;

private:
    std::vector<std::unique_ptr<BStringItem>> m_rows;
};

constexpr uint32 kNotClosable = B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE;

// One test: an X server, a temporary home and the shown window.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Shows a window made with flags and finds it on the X server.
    void Open(uint32 flags = kNotClosable);
    /// Screen position of a point in window coordinates.
    void Click(float x, float y);
    void Press(const std::string& keys);
    /// Posts a marker and waits until the window has handled it, so that
    /// everything posted before it has been handled too.
    void Drain();
    /// Runs work in the window's thread (as a message handler) and waits.
    void InWindow(const std::function<void()>& work);
    /// Every recorded what ran in the window's thread.
    void ExpectInWindowThread(const std::string& what);
    void SaveScreenshot(const std::string& name);

    testsupport::Xvfb xvfb;
    testsupport::TempHome home;
    Recorder recorder;
    TestWindow* window = nullptr;
    std::string windowId;
    int originX = 0;
    int originY = 0;
};

}
