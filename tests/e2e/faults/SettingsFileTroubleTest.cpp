// The real trundo, run as an ordinary user (permission bits never stop
// root), against a settings path that cannot be read or written: it says so
// on stderr and in an alert, leaves what stands at the path alone until the
// user saves, and then either writes the table or says why not while the
// keys go on with the new bindings.

#include "Files.h"
#include "ScreenPixels.h"
#include "Temporaries.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kNobody = 65534;
constexpr unsigned kNoGroup = 65534;

std::string LinkText(const std::string& path)
{
    char text[4096];
    ssize_t length = readlink(path.c_str(), text, sizeof text);
    return length > 0 ? std::string(text, size_t(length)) : "";
}

struct TroubleCase {
    const char* name;
    // Breaks the path before trundo starts, once the home is the user's.
    std::function<void(TrundoSession&)> before;
    // A command that runs trundo with a limit, or nothing.
    std::vector<std::string> wrapper;
    // The reason the start's alert gives, or nothing when the file loads.
    std::optional<std::string> loadReason;
    // The reason the save's alert gives, or nothing when the save gets through.
    std::optional<std::string> saveReason;
    // Whether what stands at the path is as the set-up left it.
    std::function<bool(TrundoSession&)> untouched;
    // After a save that got through: the file that it wrote.
    std::function<std::string(TrundoSession&)> written;
};

// The table on disk before anything breaks: none of it may be lost unseen.
// Its F6 text is longer than the file-size limit below, so the limit stops
// the save while the stderr line still fits.
const std::vector<std::string> kOldTexts
    = { "/bin/old-binding", "", "", "", "", "/opt/" + std::string(1500, 'x') };
const std::string kOld = TrundoSession::SettingsBytes(kOldTexts);

std::string Settings(TrundoSession& session)
{
    return session.Home().SettingsPath();
}

void Replace(TrundoSession& session, const std::function<void(const std::string&)>& make)
{
    ASSERT_EQ(unlink(Settings(session).c_str()), 0);
    make(Settings(session));
    ASSERT_EQ(lchown(Settings(session).c_str(), kNobody, kNoGroup), 0);
}

const TroubleCase kCases[] = {
    { "NoPermission", [](TrundoSession& session) { ASSERT_EQ(chmod(Settings(session).c_str(), 0000), 0); },
        {}, "Permission denied", std::nullopt,
        [](TrundoSession& session) {
            return ModeOf(Settings(session)) == 0000 && ReadFile(Settings(session)) == kOld;
        },
        [](TrundoSession& session) { return Settings(session); } },
    { "LinkLoop",
        [](TrundoSession& session) {
            Replace(session,
                [](const std::string& path) { ASSERT_EQ(symlink("trundo.prefs", path.c_str()), 0); });
        },
        {}, "Too many levels of symbolic links", "Too many levels of symbolic links",
        [](TrundoSession& session) { return LinkText(Settings(session)) == "trundo.prefs"; }, nullptr },
    { "LinkToDevZero",
        [](TrundoSession& session) {
            Replace(
                session, [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); });
        },
        {}, "Not a regular file", "Not a regular file",
        [](TrundoSession& session) { return LinkText(Settings(session)) == "/dev/zero"; }, nullptr },
    { "FolderAtThePath",
        [](TrundoSession& session) {
            Replace(session, [](const std::string& path) {
                mkdir(path.c_str(), 0700);
                WriteFile(path + "/inside", kOld);
                ASSERT_EQ(chown((path + "/inside").c_str(), kNobody, kNoGroup), 0);
            });
        },
        {}, "Is a directory", "Is a directory",
        [](TrundoSession& session) { return ReadFile(Settings(session) + "/inside") == kOld; }, nullptr },
    { "DanglingLink",
        [](TrundoSession& session) {
            std::string dotfiles = session.Home().Root() + "/dotfiles";
            ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
            ASSERT_EQ(chown(dotfiles.c_str(), kNobody, kNoGroup), 0);
            Replace(session, [](const std::string& path) {
                ASSERT_EQ(symlink("../dotfiles/trundo.prefs", path.c_str()), 0);
            });
        },
        {}, "No such file or directory", std::nullopt,
        [](TrundoSession& session) {
            return LinkText(Settings(session)) == "../dotfiles/trundo.prefs"
                && !Exists(session.Home().Root() + "/dotfiles/trundo.prefs");
        },
        [](TrundoSession& session) { return session.Home().Root() + "/dotfiles/trundo.prefs"; } },
    { "ReadOnlySettingsFolder",
        [](TrundoSession& session) { ASSERT_EQ(chmod(session.Home().ConfigHome().c_str(), 0500), 0); }, {},
        std::nullopt, "Permission denied",
        [](TrundoSession& session) { return ReadFile(Settings(session)) == kOld; }, nullptr },
    { "FileSizeLimit", nullptr, { "prlimit", "--fsize=1000:1000", "--" }, std::nullopt, "File too large",
        [](TrundoSession& session) { return ReadFile(Settings(session)) == kOld; }, nullptr },
};

void PrintTo(const TroubleCase& trouble, std::ostream* out)
{
    *out << trouble.name;
}

class SettingsFileTrouble : public testing::TestWithParam<TroubleCase> {
protected:
    std::string Output() { return ReadFile(m_session.OutputPath()).value_or(""); }

    TrundoSession m_session;
};

}

TEST_P(SettingsFileTrouble, IsToldAndLosesNothing)
{
    const TroubleCase& trouble = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run trundo as the user nobody";
    std::string marker = m_session.Marker("none-F1");
    m_session.WriteSettings(kOldTexts);
    m_session.RunAsUser(kNobody, kNoGroup, trouble.wrapper);
    if (!m_session.UserCanRunTrundo())
        GTEST_SKIP() << "the user nobody cannot reach the build's trundo from here";
    if (trouble.before) {
        ASSERT_NO_FATAL_FAILURE(trouble.before(m_session));
    }
    const std::string path = Settings(m_session);

    std::set<std::string> before = frames::MappedWindows(m_session);
    m_session.Start();
    if (trouble.loadReason) {
        std::string alert = frames::WaitForAlert(m_session, before);
        ASSERT_FALSE(alert.empty()) << "no alert told that the settings file could not be read";
        EXPECT_TRUE(
            m_session.X().Screenshot(std::string(SCREENSHOT_DIR) + "/load-alert-" + trouble.name + ".png"));
        std::string line = "could not read the settings file " + path + ": " + *trouble.loadReason;
        EXPECT_NE(Output().find(line), std::string::npos) << "stderr lacks \"" << line << "\":\n" << Output();
        EXPECT_TRUE(m_session.ConfigWindows().empty()) << "the configuration window opened by itself";
        EXPECT_TRUE(frames::DismissAlert(m_session, alert)) << "Escape left the alert open";
    } else {
        ASSERT_TRUE(m_session.WaitUntilListening()) << "the copy never listened for hand-offs:\n" << Output();
    }
    EXPECT_TRUE(trouble.untouched(m_session)) << "the start changed what stands at the settings path";

    // Bind F1 and save, as a user who read the alert would.
    ASSERT_TRUE(frames::OpenWindow(m_session)) << "the window never opened";
    if (!trouble.loadReason) {
        // The copy read the file before its loop served the hand-off that
        // opened the window: a line about it would be there by now.
        EXPECT_EQ(Output().find("settings file"), std::string::npos) << Output();
    }
    frames::Click(m_session, kField);
    m_session.X().Xdotool({ "key", "ctrl+a", "BackSpace" });
    m_session.X().Xdotool({ "type", "--delay", "5", marker });
    // Return adds, and the window's looper takes that before the click on
    // Save, in the order the server delivered them.
    m_session.X().Xdotool({ "key", "Return" });
    before = frames::MappedWindows(m_session);
    frames::Click(m_session, kSave);
    ASSERT_TRUE(frames::WaitForWindowToClose(m_session)) << "\"Save\" did not close the window";
    // Every save that gets through follows a load that failed, so F1 is all
    // the table holds.
    const std::string table = TrundoSession::SettingsBytes({ marker });

    if (trouble.saveReason) {
        std::string alert = frames::WaitForAlert(m_session, before);
        ASSERT_FALSE(alert.empty()) << "no alert told that the save failed";
        EXPECT_TRUE(
            m_session.X().Screenshot(std::string(SCREENSHOT_DIR) + "/save-alert-" + trouble.name + ".png"));
        std::string line = "could not write the settings file " + path + ": " + *trouble.saveReason;
        EXPECT_NE(Output().find(line), std::string::npos) << "stderr lacks \"" << line << "\":\n" << Output();
        EXPECT_TRUE(frames::DismissAlert(m_session, alert)) << "Escape left the alert open";
        EXPECT_TRUE(trouble.untouched(m_session)) << "the failed save changed what stands at the path";
        EXPECT_EQ(temporaries::Count(m_session.Home().ConfigHome()), 0)
            << "the failed save left its temporary file";
        // The keys run under the alert: a tap in the pulse that saw Escape
        // dismiss it does not count, so F1 is tapped until it launches.
        bool launched = false;
        for (int attempt = 0; attempt < 5 && !launched; ++attempt) {
            m_session.X().Xdotool({ "key", "F1" });
            launched = m_session.WaitForLaunches(1, std::chrono::seconds(1));
        }
        EXPECT_TRUE(launched) << "F1 did not launch the binding the failed save kept";
    } else {
        std::string file = trouble.written(m_session);
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(file) == table; }))
            << "the save did not write the table; the file holds "
            << ReadFile(file).value_or("<nothing>").size() << " bytes";
        EXPECT_EQ(ModeOf(file), 0600u) << "the saved file is not readable and writable by its owner";
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), file != path)
            << "the save changed what kind of thing stands at the path";
        m_session.X().Xdotool({ "key", "F1" });
        EXPECT_TRUE(m_session.WaitForLaunches(1)) << "F1 did not launch the saved binding";
        // The save is over (the file is written, the window gone, the new
        // table live): a line it wrote would be there.
        EXPECT_EQ(Output().find("could not write"), std::string::npos) << Output();
    }
    EXPECT_TRUE(m_session.Running().IsRunning());
    chmod(m_session.Home().ConfigHome().c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Paths, SettingsFileTrouble, testing::ValuesIn(kCases),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(FirstStartFileTrouble, IsToldAndCtrlF12StillOpensTheWindow)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run trundo as the user nobody";
    TrundoSession session;
    session.RunAsUser(kNobody, kNoGroup);
    if (!session.UserCanRunTrundo())
        GTEST_SKIP() << "the user nobody cannot reach the build's trundo from here";
    // No settings file, and a settings folder its user may not write in.
    ASSERT_EQ(chmod(session.Home().ConfigHome().c_str(), 0500), 0);

    std::set<std::string> before = frames::MappedWindows(session);
    session.Start();
    std::string alert = frames::WaitForAlert(session, before);
    ASSERT_FALSE(alert.empty()) << "no alert told that the first settings file could not be written";
    std::string output = ReadFile(session.OutputPath()).value_or("");
    std::string line = "could not write the settings file " + Settings(session) + ": Permission denied";
    EXPECT_NE(output.find(line), std::string::npos) << "stderr lacks \"" << line << "\":\n" << output;
    // The first start's window opens beside the alert and, without a window
    // manager, may keep the toolkit's keyboard focus after the alert was
    // given it; so it is closed before Escape dismisses the alert.
    ASSERT_TRUE(session.WaitForConfigWindow()) << "the first start's window never opened";
    EXPECT_TRUE(WaitUntilWindowDrawn()) << "the window never drew its controls";
    frames::Click(session, testsupport::kCancel);
    ASSERT_TRUE(frames::WaitForWindowToClose(session)) << "\"Cancel\" did not close the window";
    EXPECT_TRUE(frames::DismissAlert(session, alert)) << "Escape left the alert open";

    // The first-start binding works from memory: Ctrl+F12 opens the window
    // again once it is closed. It starts a further copy, which a loaded
    // machine may take a while to start; a second one would find the window
    // open and do no more.
    EXPECT_TRUE(session.TapUntil(
        "ctrl+F12", [&] { return !session.ConfigWindows().empty(); }, 5s))
        << "Ctrl+F12 did not open the window";
    EXPECT_FALSE(Exists(Settings(session))) << "a settings file appeared in the read-only folder";
    chmod(session.Home().ConfigHome().c_str(), 0700);
}
