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
// Used from the application's thread only; no lock.

#include "EvdevDeviceSet.h"
#include "InputDeviceFolder.h"
#include "KeyState.h"
#include "KeyboardBackend.h"
#include "SessionStatus.h"

#include <string>

class EvdevKeyboard final : public KeyboardBackend {
public:
    /// Whether the open device node fd is a keyboard to read.
    using KeyboardTest = bool (*)(int fd);

    /// The real test: a device that reports keys, F1 to F12 among them.
    static bool IsKeyboardDevice(int fd);

    static constexpr const char* kDeviceFolder = "/dev/input";

    EvdevKeyboard(std::string folder, KeyboardTest isKeyboard, const SessionStatus& session);

    struct Opening {
        int keyboards = 0;
        // Event nodes the user may not open, and one of them.
        int refused = 0;
        std::string refusedNode;
    };

    /// Opens every keyboard in the folder and starts watching it.
    Opening Open();

    /// get_key_info's work: B_OK with info filled; B_NOT_ALLOWED, and what
    /// arrived discarded, while the session is not in front.
    status_t Read(key_info* info) override;

    size_t KeyboardCount() const { return m_devices.Count(); }

private:
    bool TryOpen(const std::string& path, Opening* opening);
    void TakeFolderChanges();

    InputDeviceFolder m_folder;
    KeyboardTest m_isKeyboard;
    const SessionStatus& m_session;
    KeyState m_state;
    EvdevDeviceSet m_devices { m_state };
};
