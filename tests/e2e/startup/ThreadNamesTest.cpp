// Every thread of a running trundo has a name of its own, so that a thread
// list (top -H, /proc/PID/task) tells them apart.

#include "ThreadNames.h"
#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <set>
#include <string>

using namespace testsupport;

namespace {

std::string Listed(const std::map<std::string, int>& names)
{
    std::string text;
    for (const auto& [name, count] : names)
        text += name + " x" + std::to_string(count) + "\n";
    return text;
}

}

TEST(ThreadNames, EveryThreadOfARunningCopyIsNamed)
{
    TrundoSession session;
    // A first start opens the window: the display thread and a window's
    // looper run beside the keyboard's reader.
    session.Start();
    ASSERT_TRUE(session.WaitForConfigWindow());
    pid_t pid = session.Running().Pid();
    std::map<std::string, int> names;
    const std::set<std::string> expected { "trundo", "roster-listen", "display", "looper", "quit-signals",
        "x11-keyboard" };
    ASSERT_TRUE(WaitUntil([&] {
        names = ThreadNames(pid);
        for (const std::string& name : expected) {
            if (!names.count(name))
                return false;
        }
        return true;
    })) << "threads of trundo:\n"
        << Listed(names);
    EXPECT_EQ(names["trundo"], 1) << "a thread other than the main one goes by the program's name:\n"
                                  << Listed(names);
    const std::set<std::string> known { "trundo", "roster-listen", "display", "looper", "quit-signals",
        "x11-keyboard", "launch-call", "launch-watch", "gdbus", "gmain", "dconf worker" };
    for (const auto& [name, count] : names)
        EXPECT_TRUE(known.count(name)) << "thread \"" << name << "\" is not one of the documented threads";
}
