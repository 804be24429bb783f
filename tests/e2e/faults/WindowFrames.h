#pragma once

// Where the configuration window's controls are on the test's screen: the
// window stands at (50, 50) and no window manager moves it, so a point
// (x, y) of the window is (50 + x, 50 + y) on the screen.

#include "ScreenPixels.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowPoints.h"

#include <algorithm>

#include <set>
#include <string>
#include <thread>

namespace frames {

using testsupport::kDelete;
using testsupport::KeyRow;
using testsupport::kSave;
using testsupport::kUse;
using testsupport::Point;
using testsupport::ProgramRow;

inline void Click(testsupport::TrundoSession& session, Point point)
{
    session.X().Xdotool({ "mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1" });
}

/// Opens the window as a user does, by starting the program again; false
/// when the window never came.
inline bool OpenWindow(testsupport::TrundoSession& session)
{
    if (session.RunFurtherCopy() != 0 || !session.WaitForConfigWindow())
        return false;
    return testsupport::WaitUntilWindowDrawn();
}

inline bool WaitForWindowToClose(testsupport::TrundoSession& session)
{
    return testsupport::WaitUntil([&] { return session.ConfigWindows().empty(); });
}

/// Every window mapped now.
inline std::set<std::string> MappedWindows(testsupport::TrundoSession& session)
{
    auto ids = session.X().FindWindows(".*");
    return std::set<std::string>(ids.begin(), ids.end());
}

/// Waits for a window other than the configuration window that was not
/// among before (an alert); its id, or "" when none came.
inline std::string WaitForAlert(testsupport::TrundoSession& session, const std::set<std::string>& before)
{
    std::string found;
    testsupport::WaitUntil([&] {
        auto config = session.ConfigWindows();
        for (const std::string& id : MappedWindows(session)) {
            if (!before.count(id) && std::find(config.begin(), config.end(), id) == config.end())
                found = id;
        }
        return !found.empty();
    });
    return found;
}

/// Presses Escape in the alert; false when it did not go away.
inline bool DismissAlert(testsupport::TrundoSession& session, const std::string& alert)
{
    session.X().Xdotool({ "windowfocus", "--sync", alert });
    session.X().Xdotool({ "key", "Escape" });
    return testsupport::WaitUntil([&] { return !MappedWindows(session).count(alert); });
}

}
