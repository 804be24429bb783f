#pragma once

// A keyboard for the end-to-end tests of the input-device backend: a FIFO
// named event<N> in the folder trundo reads in place of /dev/input, into
// which the test writes the records a real keyboard's device would give.

#include <string>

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

    /// Closes the writing end: to trundo, the device has vanished.
    void Unplug();
    /// Removes the FIFO from the folder, as a device node goes.
    void Remove();

private:
    std::string m_path;
    int m_fd = -1;
};
