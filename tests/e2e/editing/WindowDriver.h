#pragma once

// Works the configuration window of a running trundo the way a person does:
// xdotool clicks at the window's frames and presses keys. The window stands
// at (50, 50) on a screen without window manager, so a point (x, y) of the
// window is (50 + x, 50 + y) on the screen; the points below are screen
// points unless they say otherwise. The text field is read back as a person
// would copy it: select all, Ctrl+C, and the clipboard's bytes.

#include "TrundoSession.h"
#include "WindowPoints.h"

#include <chrono>
#include <functional>
#include <string>

namespace editing {

using testsupport::kAbout;
using testsupport::kAdd;
using testsupport::kDelete;
using testsupport::KeyRow;
using testsupport::kField;
using testsupport::kKeyBar;
using testsupport::kModifierBar;
using testsupport::kQuit;
using testsupport::kSave;
using testsupport::kUse;
using testsupport::Point;
using testsupport::ProgramRow;

// Window points (not screen points) where files are dropped.
constexpr Point kDropOnBackground { 200, 240 };
constexpr Point kDropOnField { 200, 220 };
constexpr Point kDropOnPrograms { 217, 60 };
constexpr Point kDropOnKeys { 36, 60 };

/// The lists show this many whole rows without scrolling.
constexpr int kVisibleRows = 10;

/// Rows are 16 pixels high from the lists' top at 25.

/// The label of a pair as the key list shows it ("F3", "Shift+F1").
std::string Label(int group, int key);

class WindowDriver {
public:
    explicit WindowDriver(testsupport::TrundoSession& session)
        : m_session(session)
    {
    }

    /// Opens the window by starting a further copy; false when it never came.
    /// The pop-ups of a fresh window stand at None and F1.
    bool Open();
    bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// The configuration window's X id, 0 when none is mapped.
    unsigned long WindowId() const;

    /// Clicks and waits settle for the window to take it: for a click whose
    /// effect shows only in the window's pixels.
    void Click(Point point, std::chrono::milliseconds settle = std::chrono::milliseconds(80));
    void Key(const std::string& keys, std::chrono::milliseconds settle = std::chrono::milliseconds(60));
    /// Clicks and waits until its effect shows (the window closes, the field
    /// changes); false when it never did within timeout.
    bool Click(Point point, const std::function<bool()>& effect,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Clicks a button that closes the window (Save, Use, Cancel) and waits
    /// until it has closed; false when it stayed.
    bool ClickToClose(Point button)
    {
        return Click(button, [&] { return m_session.ConfigWindows().empty(); });
    }
    /// Replaces the field's content with text, typed.
    void TypeIntoField(const std::string& text);
    /// What the field holds now, copied out of it with Ctrl+C. An empty field
    /// has nothing to copy: that gives "<nothing copied>".
    std::string FieldText();

    /// Marks (group, key) in the two pop-ups, by keyboard from the marks the
    /// driver knows of; each choice sends "cpop".
    void PickPair(int group, int key);
    /// Tells the driver which pair the pop-ups show, after something other
    /// than PickPair marked them (a selected row, a fresh window).
    void SetMarks(int group, int key)
    {
        m_group = group;
        m_key = key;
    }

private:
    void Choose(Point bar, int from, int to);

    testsupport::TrundoSession& m_session;
    int m_group = 0;
    int m_key = 0;
};

}
