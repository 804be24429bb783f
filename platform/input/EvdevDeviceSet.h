#pragma once

// Every keyboard read through its input device, as one keyboard: a key is
// down while any device holds it down, and goes up when the last one lets it
// go or is dropped. The lock states are those any keyboard's lights show.
// Changes go on to the key state that get_key_info reports from.
//
// While presses are refused (the user's session is not in front), a key that
// goes down is not passed on, and stays ignored until it has been released:
// a key typed into another session or on a lock screen never launches
// anything, even when it is still held once the session is back. Modifiers
// are always passed on, since they launch nothing by themselves and a binding
// needs them right once presses count again.
//
// Records from several devices are handed on in the order of the devices'
// times, so Shift on one keyboard and F3 on another, pressed in that order
// between two pulses, give Shift+F3.
//
// The set also polls one more descriptor of its caller's (the watch on the
// device folder) in the same system call as its devices.
//
// It reads a bounded number of devices, so that a machine with a great many
// event nodes leaves the program the descriptors it needs for itself; and it
// keeps their descriptors above FD_SETSIZE where the process's limit allows,
// so that the low numbers stay free for what the toolkit waits on with
// select (the display connection).
//
// Used from one thread only (the application's); no lock. Polling and
// reading allocate nothing; adding a device may.

#include "EvdevDevice.h"
#include "KeyState.h"

#include <array>
#include <poll.h>
#include <string>
#include <vector>

class EvdevDeviceSet final : private EvdevDevice::Sink {
public:
    enum class Presses { Count, Refused };

    explicit EvdevDeviceSet(KeyState& state);

    /// The descriptor polled beside the devices (-1 for none).
    void SetWatchedFd(int fd);

    /// At most this many devices are read, fewer where the process may open
    /// few descriptors.
    static constexpr size_t kMostDevices = 64;

    /// Takes over fd, the open device at path, and reads which of its keys
    /// are down and which lights are on. False, with fd closed, when the set
    /// is full (the first time with one line on stderr).
    bool Add(int fd, std::string path);
    /// How many devices the set takes at most in this process.
    size_t Capacity() const { return m_capacity; }
    /// Drops the device at path, if the set has it; its keys go up.
    void Remove(const std::string& path);
    bool Contains(const std::string& path) const;
    size_t Count() const { return m_devices.size(); }

    void SetPresses(Presses presses) { m_presses = presses; }

    /// Polls the devices and the watched descriptor once, without waiting,
    /// and reads each device that has something; keys read go down at now,
    /// the time of the call. A device that has vanished is dropped, with one
    /// line on stderr. Whether the watched descriptor has something to read.
    bool Poll(KeyState::Clock::time_point now);

private:
    void KeyChanged(int key, bool down) override;
    void LocksChanged() override;
    void HandOnInOrder();
    void RemoveAt(size_t index);
    void RebuildPolls();

    KeyState& m_state;
    std::vector<EvdevDevice> m_devices;
    // The devices' descriptors in the devices' order, then the watched one.
    std::vector<pollfd> m_polls;
    // Devices that vanished during this poll, by index; dropped at its end.
    std::vector<bool> m_gone;
    int m_watchedFd = -1;
    size_t m_capacity;
    bool m_fullSaid = false;
    // How many devices hold each key down.
    std::array<uint8, kEvdevKeyCount> m_holders {};
    EvdevDevice::KeyBits m_ignored;
    Presses m_presses = Presses::Count;
    // When the keys being handed on were received.
    KeyState::Clock::time_point m_receivedAt {};
};
