// The installation and the Debian package made from this build: the files
// land where the desktop looks for them, the desktop entries pass the
// validator, the icons and the signature match the executable's resources,
// and the installed program runs and hands over to a running copy.

#include "AppFileInfo.h"
#include "ColorMap.h"
#include "File.h"
#include "Files.h"
#include "Process.h"
#include "TempHome.h"
#include "Wait.h"
#include "Xvfb.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using testsupport::Process;
using testsupport::ReadFile;
using testsupport::SocketUnder;
using testsupport::TempHome;
using testsupport::WaitUntil;
using testsupport::Xvfb;

namespace {

constexpr char kSignature[] = "application/x-vnd.velmora-trundo";
// A pattern for FindWindows, anchored at both ends so that a longer title containing this one does
// not match.
constexpr char kWindowTitle[] = "^Trundo 1.3 - by Odrell$";
constexpr char kMenuEntry[] = "share/applications/velmora-trundo.desktop";
constexpr char kAutostartEntry[] = "share/trundo/autostart/velmora-trundo.desktop";

// Makes one shell word of the argument. Inside single quotes the shell takes everything literally
// except the single quote itself, which is written by closing the quotes, adding an escaped quote
// and opening them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Output {
    // The command's exit status, or -1 when the pipe could not be opened or the shell did not exit
    // normally.
    int status;
    std::string text; // standard output and standard error together
};

// Runs argv through the shell and collects what it printed.
Output Capture(const std::vector<std::string>& argv)
{
    std::string command;
    for (const std::string& argument : argv)
        command += Quoted(argument) + " ";
    command += "2>&1";
    Output output { -1, {} };
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    // Reads until the command closes its output. Calling pclose earlier would close the pipe under
    // a command that is still writing.
    while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
        output.text.append(buffer, count);
    int status = pclose(pipe);
    // The status is that of the shell, which passes on the command's own and gives 127 when it
    // finds no such command; the lintian check below depends on that.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What BAppFileInfo reads from the file at path.
struct AppInfo {
    // The result of reading the signature. The flags and icons are read without a status of their
    // own, so tests check this one before they use the other fields.
    status_t status;
    std::string signature;
    uint32 flags = 0;
    // One byte per pixel, an index into resources::ColorMap(). Both buffers have their full size
    // from the start (1024 and 256 bytes) because GetIcon writes straight into them.
    std::vector<uint8> largeIcon = std::vector<uint8>(32 * 32);
    std::vector<uint8> smallIcon = std::vector<uint8>(16 * 16);
};

AppInfo ReadAppInfo(const std::string& path)
{
    AppInfo result;
    BFile file(path.c_str(), B_READ_ONLY);
    BAppFileInfo info(&file);
    // Starts as an empty string, so the copy below has a terminated text even if the call writes
    // nothing.
    char signature[B_MIME_TYPE_LENGTH] = "";
    result.status = info.GetSignature(signature);
    result.signature = signature;
    info.GetAppFlags(&result.flags);
    info.GetIcon(result.largeIcon.data(), B_LARGE_ICON);
    info.GetIcon(result.smallIcon.data(), B_MINI_ICON);
    return result;
}

// GoogleTest builds a new fixture for each test, so each one has its own TempHome and installs
// into an empty prefix below it. No test sees another's files, and each has to call Install itself
// if it needs them.
class InstallTest : public ::testing::Test {
protected:
    // Installs this build under a prefix of the test's own.
    void Install(std::vector<std::string> extra = {})
    {
        // --prefix overrides the prefix the build was configured with, which keeps the
        // installation inside the test's folder. Further options such as --strip go at the end.
        std::vector<std::string> argv { CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", Prefix() };
        argv.insert(argv.end(), extra.begin(), extra.end());
        Output output = Capture(argv);
        // A failed ASSERT only returns from this helper, not from the test that called it; callers
        // therefore wrap Install in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(output.status, 0) << output.text;
    }

    std::string Prefix() const { return m_home.Root() + "/prefix"; }
    std::string Installed(const std::string& relative) const { return Prefix() + "/" + relative; }

    TempHome m_home;
};

}

TEST_F(InstallTest, EveryFileLandsWhereTheDesktopLooksForIt)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    struct Row {
        const char* installed;
        bool executable;
        const char* source; // the file it is a copy of, or nullptr when built
    };
    // These strings are named variables because the rows keep only their c_str() pointers;
    // temporaries would be gone before the loop reads them.
    const std::string windows = std::string(MODULE_DIR) + "/libtrundo-windows.so";
    const std::string gio = std::string(MODULE_DIR) + "/libdesktop-gio.so";
    const std::string portal = std::string(MODULE_DIR) + "/libinput-portal.so";
    const std::string logind = std::string(MODULE_DIR) + "/libinput-logind.so";
    const std::string gnome = std::string(MODULE_DIR) + "/libinput-gnome.so";
    const Row rows[] = {
        { "bin/trundo", true, nullptr },
        { windows.c_str(), false, nullptr },
        { gio.c_str(), false, nullptr },
        { portal.c_str(), false, nullptr },
        { logind.c_str(), false, nullptr },
        { gnome.c_str(), false, nullptr },
        { kMenuEntry, false, "packaging/velmora-trundo.desktop" },
        { kAutostartEntry, false, "packaging/velmora-trundo-autostart.desktop" },
        { "share/icons/hicolor/16x16/apps/velmora-trundo.png", false, nullptr },
        { "share/icons/hicolor/32x32/apps/velmora-trundo.png", false, nullptr },
        { "share/man/man1/trundo.1.gz", false, nullptr },
        { "share/doc/trundo/copyright", false, "packaging/copyright" },
        { "share/doc/trundo/changelog.gz", false, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.installed);
        struct stat info;
        ASSERT_EQ(stat(Installed(row.installed).c_str(), &info), 0) << "not installed";
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // 0111 covers the execute bits of owner, group and others, and one of them is enough to
        // count as executable: 0755 & 0111 is 0111, while 0644 & 0111 is 0.
        EXPECT_EQ((info.st_mode & 0111) != 0, row.executable) << "mode " << std::oct << info.st_mode;
        if (row.source) {
            EXPECT_EQ(
                ReadFile(Installed(row.installed)), ReadFile(std::string(SOURCE_DIR) + "/" + row.source));
        }
    }
    // The compressed ones hold their sources' bytes.
    for (const auto& [installed, source] : { std::pair { "share/man/man1/trundo.1.gz", "docs/trundo.1" },
             std::pair { "share/doc/trundo/changelog.gz", "packaging/changelog" } }) {
        // Capture also collects standard error, so a complaint from gzip would make the bytes
        // differ from the source.
        Output unpacked = Capture({ "gzip", "-dc", Installed(installed) });
        EXPECT_EQ(unpacked.status, 0) << installed;
        EXPECT_EQ(unpacked.text, ReadFile(std::string(SOURCE_DIR) + "/" + source)) << installed;
    }
    // Autostart stays off until the user copies the entry.
    EXPECT_FALSE(std::filesystem::exists(Installed("etc/xdg/autostart")));
}

TEST_F(InstallTest, BothDesktopEntriesPassTheValidatorAndStartTrundo)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    for (const char* entry : { kMenuEntry, kAutostartEntry }) {
        SCOPED_TRACE(entry);
        Output validation = Capture({ "desktop-file-validate", Installed(entry) });
        // The validator may still print hints; what counts is its exit status and the absence of
        // the word "error".
        EXPECT_EQ(validation.status, 0) << validation.text;
        EXPECT_FALSE(Contains(validation.text, "error")) << validation.text;
        std::string text = ReadFile(Installed(entry)).value_or("");
        // The newlines on both sides make each text match a whole line: "\nExec=trundo\n" is found
        // neither in "TryExec=trundo" nor in "Exec=trundo --press F1". The group header has no
        // leading newline, as it may be the first line of the file.
        for (const char* line :
            { "[Desktop Entry]\n", "\nType=Application\n", "\nExec=trundo\n", "\nIcon=velmora-trundo\n" })
            EXPECT_TRUE(Contains(text, line)) << "missing " << line;
    }
}

TEST_F(InstallTest, TheMenuEntryHasTrundosSignature)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    const char* saved = std::getenv("XDG_DATA_DIRS");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::optional<std::string> savedDirs = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_DATA_DIRS", Installed("share").c_str(), 1);
    AppInfo menu = ReadAppInfo(Installed(kMenuEntry));
    // The autostart entry lies outside the applications folders.
    AppInfo autostart = ReadAppInfo(Installed(kAutostartEntry));
    // Restored before the first assertion: a failing ASSERT leaves the test at once, and later
    // tests in this process would inherit the changed variable.
    if (savedDirs)
        setenv("XDG_DATA_DIRS", savedDirs->c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");

    ASSERT_EQ(menu.status, B_OK);
    EXPECT_EQ(menu.signature, kSignature);
    EXPECT_EQ(autostart.status, B_NAME_NOT_FOUND);
}

TEST_F(InstallTest, TheInstalledProgramCarriesItsIdentityStrippedAsWell)
{
    for (bool strip : { false, true }) {
        SCOPED_TRACE(strip ? "stripped" : "as built");
        // Starts the second round from nothing, so the stripped program cannot be confused with
        // the one installed before it.
        std::filesystem::remove_all(Prefix());
        ASSERT_NO_FATAL_FAILURE(
            Install(strip ? std::vector<std::string> { "--strip" } : std::vector<std::string> {}));
        Output sections = Capture({ "readelf", "-S", "-W", Installed("bin/trundo") });
        ASSERT_EQ(sections.status, 0) << sections.text;
        // Stripping removes the full symbol table, .symtab, while the dynamic one stays under
        // another name, .dynsym. The section must be there as built and gone after --strip, so the
        // test notices an option that had no effect.
        EXPECT_EQ(Contains(sections.text, ".symtab"), !strip) << "the install did not strip as asked";
        AppInfo info = ReadAppInfo(Installed("bin/trundo"));
        ASSERT_EQ(info.status, B_OK);
        EXPECT_EQ(info.signature, kSignature);
        EXPECT_EQ(info.flags, 5u);
    }
}

TEST_F(InstallTest, TheThemeIconsShowTheExecutablesIcons)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    AppInfo program = ReadAppInfo(Installed("bin/trundo"));
    ASSERT_EQ(program.status, B_OK);
    struct Row {
        int side;
        const std::vector<uint8>* pixels;
    };
    // The rows point into program, which outlives the loop, so the icons are not copied.
    for (const Row& row : { Row { 32, &program.largeIcon }, Row { 16, &program.smallIcon } }) {
        std::string size = std::to_string(row.side) + "x" + std::to_string(row.side);
        SCOPED_TRACE(size);
        std::string png = Installed("share/icons/hicolor/" + size + "/apps/velmora-trundo.png");
        Output identify = Capture({ "identify", "-format", "%m %w %h", png });
        ASSERT_EQ(identify.status, 0) << identify.text;
        EXPECT_EQ(identify.text, "PNG " + std::to_string(row.side) + " " + std::to_string(row.side));

        // Decodes the PNG to bare bytes, four per pixel (red, green, blue, alpha), row by row
        // without a header.
        Output raw = Capture({ "convert", png, "-depth", "8", "rgba:-" });
        ASSERT_EQ(raw.status, 0);
        // 32 x 32 x 4 is 4096 bytes, 16 x 16 x 4 is 1024. This has to hold before the loop reads
        // by offset, and it also catches a message mixed into the pixels by Capture.
        ASSERT_EQ(raw.text.size(), size_t(row.side * row.side * 4));
        // Counted rather than checked one by one, so a wrong icon gives one failure instead of up
        // to 1024.
        int mismatches = 0;
        for (size_t pixel = 0; pixel < row.pixels->size(); ++pixel) {
            const resources::Rgba& colour = resources::ColorMap()[(*row.pixels)[pixel]];
            // Pixel 33 of the large icon, for example, is the second one in the second row and
            // starts at byte 132.
            const char* decoded = raw.text.data() + pixel * 4;
            // char may be signed, so 255 could read as -1 without the casts. Where the colour
            // map's entry is fully transparent only alpha is compared, since its colour is not
            // visible.
            bool same = uint8(decoded[3]) == colour.alpha
                && (colour.alpha == 0
                    || (uint8(decoded[0]) == colour.red && uint8(decoded[1]) == colour.green
                        && uint8(decoded[2]) == colour.blue));
            mismatches += same ? 0 : 1;
        }
        EXPECT_EQ(mismatches, 0) << "pixels of the PNG differ from the executable's icon";
    }
}

TEST_F(InstallTest, TheManualPageRendersWithoutWarnings)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    std::string page = Installed("share/man/man1/trundo.1.gz");
    // A fixed width keeps the line breaks the same on every terminal; a phrase broken across two
    // lines would not be found below.
    Output rendered = Capture({ "env", "MANWIDTH=80", "man", "-l", page });
    ASSERT_EQ(rendered.status, 0) << rendered.text;
    for (const char* part : { "trundo - start programs from the function keys",
             "$XDG_CONFIG_HOME/trundo.prefs", "application/x-vnd.velmora-trundo", "Wayland" })
        EXPECT_TRUE(Contains(rendered.text, part)) << "missing " << part;
    // The order of the redirections matters: standard error first takes over the pipe, then
    // standard output alone is thrown away, which leaves only the warnings. The page arrives as
    // $0, the first argument after the script of sh -c.
    Output warnings = Capture({ "sh", "-c", "man --warnings -l \"$0\" 2>&1 >/dev/null", page });
    EXPECT_EQ(warnings.text, "");
}

TEST_F(InstallTest, TheDebianPackageHoldsTheInstallation)
{
    std::string packages = m_home.Root() + "/packages";
    Output cpack = Capture({ CPACK_COMMAND, "-G", "DEB", "--config",
        std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", packages });
    ASSERT_EQ(cpack.status, 0) << cpack.text;
    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(packages)) {
        std::string name = entry.path().filename().string();
        // cpack also keeps its working folder here, so the package is picked by both its prefix
        // and its extension.
        if (name.rfind("trundo_", 0) == 0 && entry.path().extension() == ".deb")
            deb = entry.path().string();
    }
    ASSERT_FALSE(deb.empty()) << "cpack made no trundo_*.deb:\n" << cpack.text;

    Output contents = Capture({ "dpkg-deb", "-c", deb });
    ASSERT_EQ(contents.status, 0) << contents.text;
    // The listing ends each line with the path. The space before and the newline after it make the
    // whole path match, so a longer name that merely begins the same does not count.
    for (const char* path : { "./usr/bin/trundo", "./usr/share/applications/velmora-trundo.desktop",
             "./usr/share/trundo/autostart/velmora-trundo.desktop",
             "./usr/share/icons/hicolor/16x16/apps/velmora-trundo.png",
             "./usr/share/icons/hicolor/32x32/apps/velmora-trundo.png", "./usr/share/man/man1/trundo.1.gz",
             "./usr/share/doc/trundo/copyright", "./usr/share/doc/trundo/changelog.gz",
             "./usr/" MODULE_DIR "/libtrundo-windows.so", "./usr/" MODULE_DIR "/libdesktop-gio.so",
             "./usr/" MODULE_DIR "/libinput-portal.so", "./usr/" MODULE_DIR "/libinput-logind.so",
             "./usr/" MODULE_DIR "/libinput-gnome.so" })
        EXPECT_TRUE(Contains(contents.text, std::string(" ") + path + "\n")) << "the package lacks " << path;

    Output fields = Capture({ "dpkg-deb", "-f", deb, "Package", "Version", "Depends" });
    ASSERT_EQ(fields.status, 0) << fields.text;
    EXPECT_TRUE(Contains(fields.text, "Package: trundo\n")) << fields.text;
    EXPECT_TRUE(Contains(fields.text, "Version: 1.3.0\n")) << fields.text;
    // Looks for the bare name anywhere in the fields, so version bounds and suffixed package names
    // such as libglib2.0-0t64 are accepted too.
    for (const char* library : { "libfltk1.3", "libx11-6", "libxi6", "libglib2.0-0" })
        EXPECT_TRUE(Contains(fields.text, library)) << "Depends lacks " << library << ": " << fields.text;

    // apt accepts the package with what the system has; the simulation
    // changes nothing.
    Output apt = Capture({ "apt-get", "install", "--simulate", "--no-install-recommends", deb });
    EXPECT_EQ(apt.status, 0) << apt.text;
    EXPECT_TRUE(Contains(apt.text, "Inst trundo")) << apt.text;

    // What lintian, Debian's package checker, still says: its errors and
    // warnings, each of them known and told apart here. The copyright file
    // names no year, as the sources name none.
    Output lintian = Capture({ "lintian", "--no-cfg", "--no-tag-display-limit", deb });
    std::string unexpected;
    // Walks the output line by line, with end at each newline and the next start just after it;
    // "E: a\nW: b\n" gives two lines.
    for (size_t start = 0, end; (end = lintian.text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = lintian.text.substr(start, end - start);
        bool serious = line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0;
        // The whole line is compared, so the same tag with any further detail behind it is
        // reported as unexpected.
        if (serious && line != "W: trundo: copyright-without-copyright-notice")
            unexpected += line + "\n";
    }
    // If the shell found no lintian there would be no "E: " or "W: " line either, and the check
    // below would pass without anything having been examined. Other statuses are left to the
    // printed tags.
    EXPECT_NE(lintian.status, 127) << "lintian is not installed (tools/install-deps)";
    EXPECT_EQ(unexpected, "") << lintian.text;

    // The description says where the keys work.
    Output description = Capture({ "dpkg-deb", "-f", deb, "Description" });
    for (const char* part : { "X11", "Wayland", "portal", "input devices", "sway", "trundo --press KEY" })
        EXPECT_TRUE(Contains(description.text, part)) << "the description leaves out " << part << ":\n"
                                                      << description.text;

    // The packaged program is stripped and still knows who it is.
    std::string unpacked = m_home.Root() + "/unpacked";
    // Unpacks the files into the test's folder without installing the package.
    ASSERT_EQ(Capture({ "dpkg-deb", "-x", deb, unpacked }).status, 0);
    AppInfo packaged = ReadAppInfo(unpacked + "/usr/bin/trundo");
    ASSERT_EQ(packaged.status, B_OK);
    EXPECT_EQ(packaged.signature, kSignature);
}

TEST_F(InstallTest, TheInstalledProgramHandsOverToARunningCopy)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    // Declared before the processes and therefore destroyed after them, so the display outlasts
    // the programs that use it.
    Xvfb x;
    // An existing settings file: the running copy starts without a window.
    testsupport::WriteFile(m_home.SettingsPath(), std::string(39, '\0'), 0600);
    std::string program = Installed("bin/trundo");
    Process running({ program }, {}, m_home.Root() + "/running.out");
    // The socket is the sign that a running copy can be reached. A second copy started before that
    // might find nobody to hand over to.
    ASSERT_TRUE(WaitUntil([&] { return SocketUnder(m_home.RuntimeHome()); }, std::chrono::seconds(10)))
        << "the installed program never registered as running";

    Process further({ program }, {}, m_home.Root() + "/further.out");
    // Ending with status 0 shows that this copy handed over instead of staying as a second
    // instance; the window then has to come from the first.
    EXPECT_EQ(further.Wait(std::chrono::seconds(10)), 0) << "the further copy never ended with status 0";
    EXPECT_TRUE(WaitUntil([&] { return !x.FindWindows(kWindowTitle).empty(); }))
        << "the running copy never opened its window after the hand-off";
    EXPECT_TRUE(running.IsRunning());
}

TEST_F(InstallTest, OpeningTheMenuEntryOpensTheRunningCopysWindow)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    Xvfb x;
    // 39 zero bytes are 39 empty texts. With this file in place the program opens no window at its
    // start, so the one found later comes from the launch.
    testsupport::WriteFile(m_home.SettingsPath(), std::string(39, '\0'), 0600);
    // The test's own bin folder comes first, so the entry's "Exec=trundo" finds this build before
    // any trundo installed on the system.
    std::string path = Installed("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    Process running({ Installed("bin/trundo") }, {}, m_home.Root() + "/running.out");
    ASSERT_TRUE(WaitUntil([&] { return SocketUnder(m_home.RuntimeHome()); }, std::chrono::seconds(10)))
        << "the installed program never registered as running";

    // As a menu or launcher opens it: through GIO, finding trundo on PATH.
    Process launch(
        { "gio", "launch", Installed(kMenuEntry) }, { { "PATH", path } }, m_home.Root() + "/gio.out");
    // This is the status of gio itself; the window and the still running first copy are checked
    // separately below.
    EXPECT_EQ(launch.Wait(std::chrono::seconds(10)), 0) << ReadFile(m_home.Root() + "/gio.out").value_or("");
    EXPECT_TRUE(WaitUntil([&] { return !x.FindWindows(kWindowTitle).empty(); }, std::chrono::seconds(10)))
        << "opening the menu entry never opened the running copy's window";
    EXPECT_TRUE(running.IsRunning());
}
