/*
 * Keeps a Unix socket listening and holds on to whatever connects to it, with m_listener staying
 * at -1 when any step of the setup failed.
 */
#include "SilentBus.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

SilentBus::SilentBus(std::string path)
    : m_path(std::move(path))
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The copy below also writes a terminating NUL, so a path of exactly sizeof sun_path
    // characters is already too long.
    if (m_path.size() >= sizeof address.sun_path)
        return;
    std::strcpy(address.sun_path, m_path.c_str());
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 64) != 0) {
        close(listener);
        return;
    }
    m_listener = listener;
}

SilentBus::~SilentBus()
{
    GoAway();
}

bool SilentBus::Accept()
{
    if (m_listener >= 0) {
        // The listener is non-blocking, so accept4 fails once the backlog is empty, which ends the
        // loop.
        for (int connection; (connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            m_connections.push_back(connection);
    }
    return !m_connections.empty();
}

void SilentBus::GoAway()
{
    // A second call, such as the destructor's, stops here and does not unlink the path again.
    if (m_listener < 0)
        return;
    close(m_listener);
    m_listener = -1;
    for (int connection : m_connections)
        close(connection);
    m_connections.clear();
    unlink(m_path.c_str());
}

}
