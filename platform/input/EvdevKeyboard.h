#pragma once

// The keyboard read from the input devices themselves (/dev/input/event*),
// for sessions whose display server shares no keys: every keyboard, under
// any compositor and on the console, with nothing grabbed. Reading them needs
// the right to read every key typed on the machine (in practice the group
// of the event nodes), and the keys count only while the user's own session
// is in front and not locked (SessionStatus).
//
// Open finds the keyboards in the device folder and watches it, so that
// keyboards plugged in later are read and removed ones dropped. A Read makes
// one poll over the devices and the folder's watch, reads what arrived and
// reports; with nothing new it allocates nothing and makes no other system
// call.
//
// Used from the application's thread only, but for TakePress.

#include "EvdevDeviceSet.h"
#include "HandedPresses.h"
#include "InputDeviceFolder.h"
#include "KeyState.h"
#include "KeyboardBackend.h"
#include "SessionStatus.h"

#include <memory>
#include <string>
#include <vector>

namespace input {
class LoginSessionWatch;
struct LogindCalls;
}

class EvdevKeyboard final : public KeyboardBackend {
public:
    /// Whether the open device node fd is a keyboard to read.
    using KeyboardTest = bool (*)(int fd);

    /// The real test: a device that reports keys, F1 to F12 among them.
    static bool IsKeyboardDevice(int fd);

    static constexpr const char* kDeviceFolder = "/dev/input";
    /// For tests only: a folder read in place of kDeviceFolder, where every
    /// FIFO named event* is taken for a keyboard and fed by the test.
    static constexpr const char* kTestFolderVariable = "TRUNDO_TEST_INPUT_FOLDER";

    /// The keyboards of this machine (of the test folder, where the variable
    /// names one), opened and followed with the login session. nullptr when
    /// none can be read; *messages then gets the lines that tell the user
    /// why and what to do.
    static std::unique_ptr<EvdevKeyboard> Start(std::vector<std::string>* messages);

    EvdevKeyboard(std::string folder, KeyboardTest isKeyboard);
    ~EvdevKeyboard() override;
    EvdevKeyboard(const EvdevKeyboard&) = delete;
    EvdevKeyboard& operator=(const EvdevKeyboard&) = delete;

    struct Opening {
        int keyboards = 0;
        // Event nodes the user may not open, and one of them.
        int refused = 0;
        std::string refusedNode;
    };

    /// Opens every keyboard in the folder and starts watching it.
    Opening Open();
    /// Starts following the login session through logind; until then, and
    /// until logind has answered, keys do not count.
    void FollowLoginSession();
    /// Whether keys count now; set by the login session's watch.
    SessionStatus& Session() { return m_session; }

    /// get_key_info's work: B_OK with info filled; B_NOT_ALLOWED, and what
    /// arrived discarded, while the session is not in front.
    status_t Read(key_info* info) override;
    /// Any thread; the press counts at the next Read, under the session's
    /// rules as every key does.
    bool TakePress(const HandedPress& press) override;

    size_t KeyboardCount() const { return m_devices.Count(); }

private:
    bool TryOpen(const std::string& path, Opening* opening);
    void TakeFolderChanges();

    InputDeviceFolder m_folder;
    KeyboardTest m_isKeyboard;
    SessionStatus m_session;
    const input::LogindCalls* m_logind = nullptr;
    input::LoginSessionWatch* m_watch = nullptr;
    KeyState m_state;
    HandedPresses m_handed;
    EvdevDeviceSet m_devices { m_state };
};
