#pragma once

// The folder where the input devices' event nodes appear (/dev/input),
// watched with inotify so that keyboards plugged in or removed while the
// program runs are found without looking at the folder at every pulse. A node
// is also reported as added when its permissions change: the device manager
// often makes a node first and opens it to the user's group a moment later.
//
// Used from one thread only; no lock.

#include <string>
#include <vector>

class InputDeviceFolder {
public:
    enum class Change { Added, Removed };

    struct NodeChange {
        std::string path;
        Change change;
    };

    explicit InputDeviceFolder(std::string path);
    ~InputDeviceFolder();
    InputDeviceFolder(const InputDeviceFolder&) = delete;
    InputDeviceFolder& operator=(const InputDeviceFolder&) = delete;

    const std::string& Path() const { return m_path; }

    /// Starts watching. False, with errno set, when the folder cannot be
    /// watched; the nodes there now can still be listed.
    bool Watch();
    /// The inotify descriptor to poll; -1 before Watch or when it failed.
    int Fd() const { return m_fd; }

    /// The event nodes ("event" followed by anything) in the folder now,
    /// as full paths, in name order.
    std::vector<std::string> EventNodes() const;

    /// The changes to event nodes that have arrived, without waiting.
    std::vector<NodeChange> TakeChanges();

private:
    std::string m_path;
    int m_fd = -1;
};
