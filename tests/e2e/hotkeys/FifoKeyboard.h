#pragma once

// A keyboard for the end-to-end tests of the input-device backend: a FIFO
// named event<N> in the folder trundo reads in place of /dev/input, into
// which the test writes the records a real keyboard's device would give.

#include <chrono>
#include <functional>
#include <string>

/// Makes the folder trundo reads in place of /dev/input
/// (TRUNDO_TEST_INPUT_FOLDER) in root, and gives its path.
std::string MakeInputFolder(const std::string& root);

class FifoKeyboard {
public:
    /// Makes the FIFO folder/name.
    FifoKeyboard(const std::string& folder, const std::string& name);
    ~FifoKeyboard();
    FifoKeyboard(const FifoKeyboard&) = delete;
    FifoKeyboard& operator=(const FifoKeyboard&) = delete;

    const std::string& Path() const { return m_path; }

    /// Waits until trundo reads the FIFO, and opens it for writing; false
    /// when trundo never opened it.
    bool Connect();

    /// One key change (value 1 press, 0 release, 2 repeat) and the end of
    /// its frame, stamped now.
    void Key(int key, int value);
    void Press(int key) { Key(key, 1); }
    void Release(int key) { Key(key, 0); }
    void Tap(int key)
    {
        Press(key);
        Release(key);
    }

    /// Taps key (with modifier held, when given) until effect holds: a tap
    /// before trundo reads the device, or in the pulse that sees the previous
    /// key's release, is not seen, so a tap is repeated only when its effect
    /// has not come within wait; false after taps taps.
    bool TapUntil(int key, const std::function<bool()>& effect, int modifier = 0,
        std::chrono::milliseconds wait = std::chrono::seconds(1), int taps = 10);

    /// Waits until trundo has read every record written so far and a later
    /// pulse has gone by, which saw every key up unless one is held: trundo
    /// reads the devices at its pulse, so whatever the records were to cause
    /// at that pulse has been done (a launch spawned, a key latched). False
    /// when trundo stopped reading.
    bool WaitForPulse(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// Waits until the copy's keys stop counting (a lock, another session in
    /// front): a tap of key (with modifier held, when given) that the copy
    /// has read a pulse ago leaves launches() as it was. launches() counts
    /// the launches once the programs started have written their lines. A
    /// tap read before the change launches, and another is tried.
    bool WaitUntilRefused(int key, int modifier, const std::function<size_t()>& launches, int taps = 50);

    /// Closes the writing end: to trundo, the device has vanished.
    void Unplug();
    /// Removes the FIFO from the folder, as a device node goes.
    void Remove();

private:
    bool WaitUntilRead(std::chrono::milliseconds timeout);

    std::string m_path;
    int m_fd = -1;
};
