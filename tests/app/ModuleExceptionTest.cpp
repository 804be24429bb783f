// trundo and its modules share one C++ runtime: an exception thrown by a
// window's hook inside a program module is caught and logged by the looper
// in the program, and the window and the program carry on; one thrown by the
// program is caught in the module. The host is linked as trundo is, so this
// holds for what ships.

#include "Files.h"
#include "Process.h"
#include "TempHome.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

using namespace std::chrono_literals;

TEST(ModuleException, AWindowHookThatThrowsInAModuleIsLoggedAndTheProgramGoesOn)
{
    testsupport::TempHome home;
    testsupport::Xvfb xvfb;
    std::string output = home.Root() + "/output";
    testsupport::Process host({ THROWING_HOST_PATH, THROWING_MODULE_PATH }, {}, output);
    std::optional<int> status = host.Wait(20s);
    std::string said = testsupport::ReadFile(output).value_or("");
    ASSERT_TRUE(status) << "the host never ended; it said:\n" << said;
    EXPECT_EQ(*status, 0) << "the host did not end normally (128 + 6 is an abort); it said:\n" << said;

    const char* expected[] = {
        "threw: thrown by the window's hook in the module",
        "threw: std::bad_alloc",
        "the module caught: thrown by the program",
        "the window went on",
        "the program ended normally",
    };
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = said.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\" in:\n" << said;
        at = found;
    }
}
