/*
 * Lists the event nodes of one folder and reports, through inotify, which of them come and go.
 * EventNodes works without Watch, while TakeChanges returns nothing until Watch has succeeded.
 * Calling Watch before EventNodes leaves no gap in which a new node is missed, though such a node
 * can then show up in both.
 */
#include "InputDeviceFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {

bool IsEventNode(const char* name)
{
    return std::strncmp(name, "event", 5) == 0;
}

}

InputDeviceFolder::InputDeviceFolder(std::string path)
    : m_path(std::move(path))
{
}

InputDeviceFolder::~InputDeviceFolder()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool InputDeviceFolder::Watch()
{
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr uint32_t kEvents = IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
    if (inotify_add_watch(fd, m_path.c_str(), kEvents | IN_ONLYDIR) < 0) {
        // close may overwrite errno, and the caller is promised the reason the watch failed.
        int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    return true;
}

std::vector<std::string> InputDeviceFolder::EventNodes() const
{
    std::vector<std::string> nodes;
    DIR* folder = opendir(m_path.c_str());
    if (!folder)
        return nodes;
    while (dirent* entry = readdir(folder)) {
        if (IsEventNode(entry->d_name))
            nodes.push_back(m_path + "/" + entry->d_name);
    }
    closedir(folder);
    // The order is by characters, so event10 comes before event2.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

std::vector<InputDeviceFolder::NodeChange> InputDeviceFolder::TakeChanges()
{
    std::vector<NodeChange> changes;
    if (m_fd < 0)
        return changes;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t count = read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // The descriptor does not block, so once the queue is drained read fails with EAGAIN and
        // the loop ends here.
        if (count <= 0)
            return changes;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Records vary in length: len counts the name with its padding nulls, and is 0 for an
            // event on the folder itself.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0 || !IsEventNode(event->name))
                continue;
            Change change = (event->mask & (IN_DELETE | IN_MOVED_FROM)) ? Change::Removed : Change::Added;
            changes.push_back({ m_path + "/" + event->name, change });
        }
    }
}
