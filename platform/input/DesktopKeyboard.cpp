/*
 * Keeps the desktop's shortcuts in step with the keys the application binds, and turns the presses
 * they hand back into a keyboard state. Start picks a binder and the constructor gives it a
 * thread; SetBoundKeys leaves a key list under m_mutex and BindOnThread carries it out, with
 * m_requested and m_done telling a waiting caller when its list has been dealt with. Presses take
 * another path: TakePress puts them in m_handed, and the next Read applies them to m_state.
 */
#include "DesktopKeyboard.h"

#include "GnomeBinder.h"
#include "ShellWords.h"
#include "SwayBinder.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares whole entries, so a name that merely contains GNOME does not match. In "ubuntu:GNOME"
// the first part is characters 0 to 5; start then becomes 7 and the second part matches.
bool NamesGnome(const char* currentDesktop)
{
    // A colon-separated list ("ubuntu:GNOME").
    std::string desktops = currentDesktop ? currentDesktop : "";
    size_t start = 0;
    while (start <= desktops.size()) {
        size_t end = desktops.find(':', start);
        if (end == std::string::npos)
            end = desktops.size();
        if (desktops.compare(start, end - start, "GNOME") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string OwnExecutable()
{
    std::array<char, PATH_MAX> path;
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return "trundo";
    return std::string(path.data(), size_t(length));
}

}

std::unique_ptr<DesktopKeyboard> DesktopKeyboard::Start(std::string* why)
{
    std::unique_ptr<DesktopBinder> binder;
    std::string name;
    const char* swaySocket = std::getenv("SWAYSOCK");
    struct stat status;
    // An existing socket settles the choice: when connecting to it fails, GNOME is not tried, and
    // the keyboard is still made, with no binder.
    if (swaySocket && *swaySocket && stat(swaySocket, &status) == 0 && S_ISSOCK(status.st_mode)) {
        std::string failure;
        binder = SwayBinder::Connect(swaySocket, &failure);
        if (binder)
            name = "sway";
        else
            *why = "sway's shortcuts cannot be set: " + failure;
    } else if (NamesGnome(std::getenv("XDG_CURRENT_DESKTOP"))) {
        std::string failure;
        binder = MakeGnomeBinder(&failure);
        if (binder)
            name = "GNOME";
        else
            *why = "GNOME's shortcuts cannot be set: " + failure;
    }
    return std::make_unique<DesktopKeyboard>(std::move(binder), name, ShellQuoted(OwnExecutable()));
}

DesktopKeyboard::DesktopKeyboard(
    std::unique_ptr<DesktopBinder> binder, std::string desktopName, std::string command)
    : m_binder(std::move(binder))
    , m_desktopName(std::move(desktopName))
    , m_command(std::move(command))
{
    if (m_binder) {
        // A desktop that runs the shortcut at each repeat of a held key says
        // at what pace; a test's pace, where set, stands.
        if (!std::getenv(HandedPresses::kTestPaceVariable))
            m_handed.SetPace(m_binder->Pace());
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "desktop-keys");
            BindOnThread();
        });
    }
}

DesktopKeyboard::~DesktopKeyboard()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard guard(m_mutex);
            // BindOnThread looks at this before the pending keys, so a list not yet taken is
            // dropped; a binder call already running is waited for by the join.
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
}

status_t DesktopKeyboard::Read(key_info* info)
{
    KeyState::Clock::time_point now = KeyState::Clock::now();
    m_handed.Apply(m_state, now);
    m_state.Report(info, now);
    return B_OK;
}

bool DesktopKeyboard::TakePress(const HandedPress& press)
{
    return m_handed.Take(press);
}

void DesktopKeyboard::SetBoundKeys(const std::vector<std::string>& keys)
{
    if (!m_binder)
        return;
    std::unique_lock lock(m_mutex);
    m_pendingKeys = keys;
    int request = ++m_requested;
    m_changed.notify_all();
    if (!keys.empty())
        return;
    // With none, the program is about to end: its shortcuts must be gone
    // first, or the desktop would go on running them.
    if (!m_changed.wait_for(lock, kRemovalDeadline, [&] { return m_done >= request; })) {
        std::fprintf(stderr, "%s: %s's shortcuts for Trundo may be left: %s did not answer within %lld s\n",
            program_invocation_short_name, m_desktopName.c_str(), m_desktopName.c_str(),
            static_cast<long long>(kRemovalDeadline.count()));
    }
}

void DesktopKeyboard::BindOnThread()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_stopping || m_pendingKeys; });
        if (m_stopping)
            return;
        std::vector<std::string> keys = std::move(*m_pendingKeys);
        // A moved-from optional still counts as set, so without the reset the wait above would
        // return at once.
        m_pendingKeys.reset();
        int request = m_requested;
        // The binder may be slow; with the lock released, SetBoundKeys can leave a newer list
        // meanwhile for the next turn.
        lock.unlock();
        if (keys.empty()) {
            m_binder->RemoveAll();
        } else {
            std::vector<DesktopShortcut> shortcuts;
            for (const std::string& key : keys)
                shortcuts.push_back({ key, m_command + " --press " + ShellQuoted(key) });
            for (const std::string& line : m_binder->Bind(shortcuts))
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
        }
        lock.lock();
        // The number was read together with the list, so it also covers lists that were replaced:
        // if requests 1 and 2 both came before the thread woke, m_done goes straight to 2, and a
        // wait for either ends.
        m_done = request;
        m_changed.notify_all();
    }
}
