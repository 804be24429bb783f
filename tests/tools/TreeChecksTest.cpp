// The tree's own checks, on small fixture trees: tools/check-includes fails
// on each kind of include the layering forbids and names the line, and
// passes on the includes it allows; tools/check-format fails on an
// unformatted file and names it with the command that formats it.

#include "Files.h"
#include "Process.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

// Builds small source trees in a temporary directory, runs a check script on them as a child
// process, and judges it by its exit status and captured text alone. Place writes the fixture
// files, then RunCheck starts the script and gathers both results into a Verdict for the test to
// compare. The script is told just the root path, so the files must be in place before the run.
// The captured text lies beside the tree, not inside it, which keeps it out of what is checked.
struct Verdict {
    // Stays -1 when no exit status was obtained, which matches neither the 0 nor the 1 the tests
    // expect, so such a run fails both kinds of case.
    int status = -1;
    std::string said;
};

Verdict RunCheck(const char* tool, const std::string& root, const std::string& scratch)
{
    std::string output = scratch + "/said";
    // Runs in one test share this path, so text from an earlier run must not be taken for this
    // one's.
    std::filesystem::remove(output);
    // Passing the script to /bin/sh means it needs no execute permission of its own.
    testsupport::Process check({ "/bin/sh", std::string(SOURCE_DIR) + "/tools/" + tool, root }, {}, output);
    std::optional<int> status = check.Wait(60s);
    // A missing output file becomes empty text, so the searches for a message fail as ordinary
    // expectations.
    return { status.value_or(-1), testsupport::ReadFile(output).value_or("") };
}

void Place(const std::string& root, const std::string& file, const std::string& text)
{
    // A fixture may name directories that don't exist yet; ones already there are left as they
    // are.
    std::filesystem::create_directories(std::filesystem::path(root + "/" + file).parent_path());
    testsupport::WriteFile(root + "/" + file, text);
}

struct IncludeCase {
    const char* file;
    const char* line;
    const char* rule; // what the report must say; nullptr when the line is allowed
};

}

TEST(TreeChecks, CheckIncludesRefusesWhatTheLayeringForbidsAndAllowsTheRest)
{
    testsupport::TempHome home;
    // The verdict depends on the including file too: ConWin.h is refused in app/Trundo.cpp but
    // allowed in app/Windows.cpp.
    const IncludeCase cases[] = {
        { "platform/desktop/Launch.cpp", "#include \"app/RosterFolder.h\"", "kit above it" },
        { "platform/base/Module.cpp", "#include \"storage/HomeLayout.h\"", "kit above it" },
        { "platform/storage/File.cpp", "#include \"interface/Display.h\"", "kit above it" },
        { "resources/Identity.cpp", "#include \"base/Signature.h\"", "a kit's own header" },
        { "app/Trundo.cpp", "#include \"storage/HomeLayout.h\"", "a kit's own header" },
        { "bindings/PrefsFile.cpp", "#include <FL/Fl.H>", "library header" },
        { "config_window/ConWin.cpp", "#  include <X11/Xlib.h>", "library header" },
        { "bindings/BindingTable.cpp", "#include \"ConWin.h\"", "bindings/ includes a header of the window" },
        { "config_window/KeyList.cpp", "#include \"Trundo.h\"",
            "config_window/ includes a header of the application" },
        { "app/Trundo.cpp", "#include \"KeyList.h\"", "app/ includes a header of the window" },
        { "app/Trundo.cpp", "#include \"ConWin.h\"", "app/ includes a header of the window" },
        { "app/CMakeLists.txt", "target_link_libraries(trundo PRIVATE platform_private)", "include path" },
        { "platform/interface/Display.cpp", "#include \"app/CurrentApplication.h\"", nullptr },
        { "platform/app/Roster.cpp", "#include \"desktop/Desktop.h\"", nullptr },
        { "platform/app/Roster.cpp", "#include \"base/Signature.h\"", nullptr },
        { "platform/interface/Window.cpp", "#include <FL/Fl.H>", nullptr },
        { "app/Windows.cpp", "#include \"ConWin.h\"", nullptr },
        { "app/main.cpp", "#include \"Commands.h\"", nullptr },
        { "resources/Identity.cpp", "#include <MimeType.h>", nullptr },
    };
    for (const IncludeCase& row : cases) {
        std::string root = home.Root() + "/tree";
        // Each row is checked alone; a refused file left behind would make a later allowed row
        // exit with 1.
        std::filesystem::remove_all(root);
        Place(root, row.file, std::string("// a file of the fixture\n") + row.line + "\n");
        Verdict verdict = RunCheck("check-includes", root, home.Root());
        if (row.rule) {
            EXPECT_EQ(verdict.status, 1) << row.file << ": " << row.line << " passed:\n" << verdict.said;
            EXPECT_NE(verdict.said.find(row.rule), std::string::npos) << row.line << ":\n" << verdict.said;
            EXPECT_NE(verdict.said.find(root + "/" + row.file + ":2:"), std::string::npos)
                << "the report does not name the line:\n"
                << verdict.said;
        } else {
            EXPECT_EQ(verdict.status, 0) << row.file << ": " << row.line << " was refused:\n" << verdict.said;
        }
    }
}

TEST(TreeChecks, CheckFormatNamesAnUnformattedFileAndTheCommandThatFixesIt)
{
    testsupport::TempHome home;
    std::string root = home.Root() + "/tree";
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(std::string(SOURCE_DIR) + "/.clang-format", root + "/.clang-format");
    Place(root, "platform/base/Formatted.cpp", "int Answer()\n{\n    return 42;\n}\n");
    Verdict clean = RunCheck("check-format", root, home.Root());
    EXPECT_EQ(clean.status, 0) << clean.said;

    std::string file = root + "/bindings/Crooked.h";
    Place(root, "bindings/Crooked.h", "int  Answer( ) {return 42;}\n");
    Verdict crooked = RunCheck("check-format", root, home.Root());
    EXPECT_EQ(crooked.status, 1) << crooked.said;
    EXPECT_NE(crooked.said.find(file + " is not formatted; run: clang-format -i " + file), std::string::npos)
        << crooked.said;
    // Formatted.cpp is still in the tree for this second run, so the report must single out the
    // crooked file.
    EXPECT_EQ(crooked.said.find("Formatted.cpp"), std::string::npos) << "a formatted file was named:\n"
                                                                     << crooked.said;
}
