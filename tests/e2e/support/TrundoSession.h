#pragma once

// One end-to-end session: a fresh home, an X server of its own, and the real
// trundo binary started in them. Marker programs record each launch as one
// line in a log, so a test counts what a hotkey really started.

#include "Process.h"
#include "TempHome.h"
#include "Xvfb.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

constexpr const char* kWindowTitle = "Trundo 1.3 - by Odrell";
constexpr const char* kSignature = "application/x-vnd.velmora-trundo";

/// Whether the session brings an X server of its own; a test that runs
/// trundo on another desktop brings that itself.
enum class Screen { Xvfb, None };

class TrundoSession {
public:
    explicit TrundoSession(RuntimeDir runtimeDir = RuntimeDir::Set, Screen screen = Screen::Xvfb);
    ~TrundoSession();

    TempHome& Home() { return m_home; }
    Xvfb& X() { return *m_xvfb; }

    /// Writes the settings file from 39 texts in slot order (missing texts empty).
    void WriteSettings(const std::vector<std::string>& texts);
    /// The 39 texts as the settings file stores them.
    static std::string SettingsBytes(const std::vector<std::string>& texts);

    /// From now on runs every copy of trundo as the user uid (and group gid),
    /// whose the whole temporary home becomes, through wrapper when given (a
    /// command that runs the rest, such as prlimit with a limit); needs root.
    /// Permission bits stop an ordinary user, but never root. The user runs
    /// a copy of the build's trundo (TrundoForAnyUser).
    void RunAsUser(unsigned uid, unsigned gid, const std::vector<std::string>& wrapper = {});
    /// Whether a copy started as that user can run the build's trundo at all.
    bool UserCanRunTrundo() const;

    /// Starts the running copy, of the build's trundo or of program, with
    /// environment added to the test's.
    Process& Start(const std::string& program = TRUNDO_BINARY,
        const std::map<std::string, std::string>& environment = {});
    Process& Running() { return *m_trundo; }
    /// Waits until the running copy has made its socket (it may not listen
    /// on it yet); false when it never did within timeout.
    bool WaitForRosterSocket(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    /// Waits until the running copy listens for hand-offs (it has a Unix
    /// socket in the listening state), so that a further copy started now
    /// hands over to it; false when it never did, or ended.
    bool WaitUntilListening(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// The same for a copy the test started itself.
    static bool WaitUntilListening(
        Process& copy, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Waits until the running copy reads the X server's keys (its reader
    /// thread runs), so that a key pressed now is seen; false when it never
    /// did, or ended.
    bool WaitUntilReadingKeys(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Starts a further copy and waits for it to end; its exit status, or -1
    /// when it did not end within timeout.
    int RunFurtherCopy(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    /// How a copy that was run to its end fared: its exit status (-1 when it
    /// did not end in time and was killed) and what it wrote on stdout and
    /// stderr.
    struct Ended {
        int status;
        std::string output;
    };
    /// Runs argv (the build's trundo by default) with environment overrides
    /// until it ends, at most timeout.
    Ended RunCopy(std::vector<std::string> argv = { TRUNDO_BINARY },
        const std::map<std::string, std::string>& environment = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// The running copy's socket in the roster's folder under
    /// XDG_RUNTIME_DIR, for this session's display.
    std::string RosterSocket() const;

    /// A marker program at Home()/bin/<name> that appends "<name>\n" to the
    /// launch log and exits; returns its path.
    std::string Marker(const std::string& name);
    /// The launch log's lines so far.
    std::vector<std::string> Launches() const;
    /// Waits until the log holds count lines (false when it never did).
    bool WaitForLaunches(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;
    /// Whether a program from the session's bin folder still runs: a launch
    /// the copy made may not have written its line yet.
    bool ProgramsRunning() const;
    /// Taps key (xdotool's words) until effect holds. A tap before trundo
    /// reads the keyboard, or in the pulse that sees the previous key's
    /// release, is not seen, so a tap is repeated only when its effect has
    /// not come within wait; false after eight taps, or once trundo ended.
    bool TapUntil(const std::string& key, const std::function<bool()>& effect,
        std::chrono::milliseconds wait = std::chrono::seconds(2));

    /// How many trundo processes of this session's home run (zombies not counted).
    int CountRunningCopies() const;

    /// The configuration windows that are mapped now on the session's Xvfb.
    std::vector<std::string> ConfigWindows() const;
    bool WaitForConfigWindow(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    std::string LogPath() const { return m_home.Root() + "/launches.log"; }
    std::string OutputPath() const { return m_home.Root() + "/trundo.out"; }

private:
    // argv for program, as the session's user.
    std::vector<std::string> Command(const std::string& program) const;

    TempHome m_home;
    std::vector<std::string> m_asUser; // the command that switches user, or nothing
    std::unique_ptr<Xvfb> m_xvfb;
    std::unique_ptr<Process> m_trundo;
    int m_copies = 0;
};

}
