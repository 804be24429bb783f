// The real trundo against files and folders that another local user (nobody)
// could have planted or can change: a cache folder that holds the roster's
// folder, a settings file or a link at the settings path. Nothing of theirs
// decides what a key starts, nothing is written through their link, and
// each refusal is said in one line (and, for the settings file, an alert).
// Also what reaches stderr from a binding text, and a settings file far too
// large to be real.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string Output(TrundoSession& session)
{
    return ReadFile(session.OutputPath()).value_or("");
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

std::string HostName()
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// Binds F1 to text in the open window with "Add", then presses button.
void BindF1(TrundoSession& session, const std::string& text, Point button)
{
    frames::Click(session, kField);
    session.X().Xdotool({ "key", "ctrl+a", "BackSpace" });
    session.X().Xdotool({ "type", "--delay", "5", text });
    session.X().Xdotool({ "key", "Return" });
    frames::Click(session, button);
}

struct CacheCase {
    const char* name;
    // Spoils the cache folder that holds the roster's folder.
    std::function<void(const std::string& cache, const std::string& root)> spoil;
    const char* said; // a part of the line that says what is wrong
};

const CacheCase kCacheCases[] = {
    { "WritableByOthers",
        [](const std::string& cache, const std::string&) { ASSERT_EQ(chmod(cache.c_str(), 0777), 0); },
        "can be written by others (mode 0777)" },
    { "OwnedByAnotherUser",
        [](const std::string& cache, const std::string&) {
            ASSERT_EQ(chown(cache.c_str(), kNobody, kNoGroup), 0);
        },
        "belongs to uid 65534" },
    { "TheirLink",
        [](const std::string& cache, const std::string& root) {
            std::string moved = root + "/moved-cache";
            ASSERT_EQ(rename(cache.c_str(), moved.c_str()), 0);
            ASSERT_EQ(symlink(moved.c_str(), cache.c_str()), 0);
            ASSERT_EQ(lchown(cache.c_str(), kNobody, kNoGroup), 0);
        },
        "is a link that belongs to uid 65534" },
};

class SpoiltCache : public testing::TestWithParam<CacheCase> { };

void PrintTo(const CacheCase& row, std::ostream* out)
{
    *out << row.name;
}

}

// A copy runs while the cache folder is sound; once another user can change
// it, a further copy refuses to start, so keys never launch twice.
TEST_P(SpoiltCache, KeepsASecondCopyFromStarting)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the cache folder to the user nobody";
    const CacheCase& row = GetParam();
    TrundoSession session(RuntimeDir::Unset);
    const std::string cache = session.Home().CacheHome();
    const std::string folder = cache + "/app-roster-" + HostName();
    session.WriteSettings({ session.Marker("none-F1"), session.Marker("none-F2") });
    session.Start();
    ASSERT_TRUE(WaitUntil([&] { return SocketUnder(folder); })) << "the first copy never listened:\n"
                                                                << Output(session);

    row.spoil(cache, session.Home().Root());
    TrundoSession::Ended further = session.RunCopy({ TRUNDO_BINARY });
    EXPECT_EQ(further.status, 1) << further.output;
    EXPECT_EQ(LinesWith(further.output, "").size(), 1u) << further.output;
    EXPECT_NE(further.output.find(row.said), std::string::npos) << further.output;
    EXPECT_NE(further.output.find(cache), std::string::npos) << "the line does not name the folder";
    EXPECT_EQ(session.CountRunningCopies(), 1);

    // One press, one launch: F2 after F1 is the barrier for a second F1.
    ASSERT_TRUE(session.TapUntil("F1", [&] { return session.Launches().size() >= 1; }));
    ASSERT_TRUE(session.TapUntil("F2", [&] { return session.Launches().size() >= 2; }));
    EXPECT_EQ(session.Launches(), (std::vector<std::string> { "none-F1", "none-F2" }));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoiltCache, testing::ValuesIn(kCacheCases),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct PlantedCase {
    const char* name;
    // Plants the settings path; returns the file whose bytes must stay.
    std::function<std::string(TrundoSession&, const std::string& planted)> plant;
};

const PlantedCase kPlantedCases[] = {
    { "FileOfAnotherUser",
        [](TrundoSession& session, const std::string& planted) {
            std::string path = session.Home().SettingsPath();
            WriteFile(path, TrundoSession::SettingsBytes({ "", "", planted }), 0644);
            EXPECT_EQ(chown(path.c_str(), kNobody, kNoGroup), 0);
            return path;
        } },
    { "LinkOfAnotherUser",
        [](TrundoSession& session, const std::string& planted) {
            // The link points at a file of the user's own, which a save
            // through it would overwrite.
            std::string target = session.Home().Root() + "/own-file";
            WriteFile(target, TrundoSession::SettingsBytes({ "", "", planted }), 0600);
            std::string path = session.Home().SettingsPath();
            unlink(path.c_str());
            EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
            EXPECT_EQ(lchown(path.c_str(), kNobody, kNoGroup), 0);
            return target;
        } },
};

class PlantedSettings : public testing::TestWithParam<PlantedCase> { };

void PrintTo(const PlantedCase& row, std::ostream* out)
{
    *out << row.name;
}

TEST_P(PlantedSettings, AreNeitherUsedNorWrittenThrough)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to the user nobody";
    TrundoSession session;
    const std::string planted = session.Marker("planted-F3");
    const std::string kept = GetParam().plant(session, planted);
    const std::optional<std::string> before = ReadFile(kept);
    const std::string path = session.Home().SettingsPath();

    std::set<std::string> windows = frames::MappedWindows(session);
    session.Start();
    std::string alert = frames::WaitForAlert(session, windows);
    ASSERT_FALSE(alert.empty()) << "no alert told that the settings file is not used:\n" << Output(session);
    std::vector<std::string> lines = LinesWith(Output(session), "could not read the settings file " + path);
    ASSERT_EQ(lines.size(), 1u) << Output(session);
    EXPECT_NE(lines[0].find("uid 65534"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"Save\" is refused"), std::string::npos) << lines[0];
    EXPECT_TRUE(frames::DismissAlert(session, alert));

    // "Save" is refused, and says so; the binding works from memory, and
    // F3, the planted binding, starts nothing: F1 after F3 is the barrier.
    ASSERT_TRUE(frames::OpenWindow(session));
    const std::string own = session.Marker("own-F1");
    windows = frames::MappedWindows(session);
    BindF1(session, own, kSave);
    ASSERT_TRUE(frames::WaitForWindowToClose(session));
    std::string saveAlert = frames::WaitForAlert(session, windows);
    ASSERT_FALSE(saveAlert.empty()) << "no alert told that the save was refused:\n" << Output(session);
    EXPECT_EQ(LinesWith(Output(session), "could not write the settings file " + path).size(), 1u)
        << Output(session);
    EXPECT_TRUE(frames::DismissAlert(session, saveAlert));
    ASSERT_TRUE(session.TapUntil("F1", [&] { return session.Launches().size() >= 1; }));
    session.X().Xdotool({ "key", "F3" });
    ASSERT_TRUE(session.TapUntil("F1", [&] { return session.Launches().size() >= 2; }));
    EXPECT_EQ(session.Launches(), (std::vector<std::string> { "own-F1", "own-F1" }));
    EXPECT_EQ(ReadFile(kept), before) << "the save wrote through what the other user planted";
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody) << "the planted file was replaced";
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedSettings, testing::ValuesIn(kPlantedCases),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A binding text with a newline or an escape sequence cannot forge a line
// or drive a terminal: each failed launch is one line, escaped.
TEST(LogLines, EscapeControlCharactersOfBindingTexts)
{
    TrundoSession session;
    session.WriteSettings({ "/no/such\nforged: line", "/no/such\x1b[31mred", session.Marker("none-F3") });
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << Output(session);
    ASSERT_TRUE(
        session.TapUntil("F1", [&] { return Output(session).find("trundo: F1 ") != std::string::npos; }));
    ASSERT_TRUE(
        session.TapUntil("F2", [&] { return Output(session).find("trundo: F2 ") != std::string::npos; }));
    ASSERT_TRUE(session.TapUntil("F3", [&] { return session.Launches().size() >= 1; }));
    const std::string output = Output(session);
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape sequence reached stderr";
    EXPECT_TRUE(LinesWith(output, "forged: line").size() == 1 && LinesWith(output, "F1 ").size() == 1)
        << output;
    EXPECT_NE(output.find("\"/no/such\\nforged: line\""), std::string::npos) << output;
    EXPECT_NE(output.find("\"/no/such\\x1b[31mred\""), std::string::npos) << output;
}

// A settings file of 2 MiB is no real one: refused with the alert, and left
// as it was.
TEST(HugeSettings, AreRefusedAndLeftAlone)
{
    TrundoSession session;
    std::string bytes = TrundoSession::SettingsBytes({ session.Marker("none-F1") });
    bytes += std::string(2 * 1024 * 1024 - bytes.size(), 'x');
    const std::string path = session.Home().SettingsPath();
    WriteFile(path, bytes, 0600);

    std::set<std::string> windows = frames::MappedWindows(session);
    session.Start();
    std::string alert = frames::WaitForAlert(session, windows);
    ASSERT_FALSE(alert.empty()) << "no alert told that the file is too large:\n" << Output(session);
    std::vector<std::string> lines = LinesWith(Output(session), "could not read the settings file " + path);
    ASSERT_EQ(lines.size(), 1u) << Output(session);
    EXPECT_NE(lines[0].find("larger than 1 MiB"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"Save\" in the configuration window will replace the file"), std::string::npos)
        << lines[0];
    EXPECT_TRUE(frames::DismissAlert(session, alert));
    EXPECT_EQ(ReadFile(path), bytes) << "the start changed the file";
}

struct UnreplaceableCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* consequence;
};

const UnreplaceableCase kUnreplaceable[] = {
    { "Folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
        "\"Save\" cannot replace it: a folder stands at that path" },
    { "Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
        "\"Save\" cannot replace it: something that is not a regular file" },
    { "LinkIntoAMissingFolder",
        [](const std::string& path) { ASSERT_EQ(symlink("missing/trundo.prefs", path.c_str()), 0); },
        "\"Save\" cannot replace it: the link at that path points into a folder that does not exist" },
};

class Unreplaceable : public testing::TestWithParam<UnreplaceableCase> { };

void PrintTo(const UnreplaceableCase& row, std::ostream* out)
{
    *out << row.name;
}

// The unreadable-file notice says what "Save" can really do.
TEST_P(Unreplaceable, NoticeSaysSaveCannotReplaceIt)
{
    TrundoSession session;
    const std::string path = session.Home().SettingsPath();
    GetParam().make(path);
    std::set<std::string> windows = frames::MappedWindows(session);
    session.Start();
    std::string alert = frames::WaitForAlert(session, windows);
    ASSERT_FALSE(alert.empty()) << Output(session);
    std::vector<std::string> lines = LinesWith(Output(session), "could not read the settings file " + path);
    ASSERT_EQ(lines.size(), 1u) << Output(session);
    EXPECT_NE(lines[0].find(GetParam().consequence), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("will replace the file"), std::string::npos) << lines[0];
    EXPECT_TRUE(frames::DismissAlert(session, alert));
}

INSTANTIATE_TEST_SUITE_P(Cases, Unreplaceable, testing::ValuesIn(kUnreplaceable),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A signature whose id walks up out of the applications folder names no
// desktop entry there: the entry planted one folder up never runs.
TEST(Signatures, WithDotDotComponentsStartNothing)
{
    TrundoSession session;
    const std::string planted = session.Marker("planted");
    std::filesystem::create_directories(session.Home().DataHome() + "/applications");
    WriteFile(session.Home().DataHome() + "/evil.desktop",
        "[Desktop Entry]\nType=Application\nName=Evil\nExec=" + planted + "\n");
    session.WriteSettings({ "application/x-vnd...-evil", session.Marker("none-F2") });
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << Output(session);
    ASSERT_TRUE(
        session.TapUntil("F1", [&] { return Output(session).find("trundo: F1 ") != std::string::npos; }));
    ASSERT_TRUE(session.TapUntil("F2", [&] { return session.Launches().size() >= 1; }));
    EXPECT_EQ(session.Launches(), std::vector<std::string> { "none-F2" });
    EXPECT_NE(Output(session).find("F1 \"application/x-vnd...-evil\": not an application signature"),
        std::string::npos)
        << Output(session);
}

// After Quit nothing of the copy's start lock or socket stays in the
// roster's folder.
TEST(Quit, LeavesNoSocketOrLockBehind)
{
    TrundoSession session;
    session.WriteSettings({});
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << Output(session);
    const std::string folder = session.Home().RuntimeHome() + "/app-roster";
    auto left = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename();
            if (name.size() > 5 && (name.ends_with(".sock") || name.ends_with(".lock")))
                names.push_back(name);
        }
        return names;
    };
    EXPECT_EQ(left().size(), 2u) << "the running copy has no socket and lock file";
    session.Running().Signal(SIGTERM);
    ASSERT_EQ(session.Running().Wait(std::chrono::seconds(5)), 0) << Output(session);
    EXPECT_EQ(left(), std::vector<std::string> {});
}
