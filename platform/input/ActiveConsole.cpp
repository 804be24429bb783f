#include "ActiveConsole.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ActiveConsole::~ActiveConsole()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool ActiveConsole::Open(const char* sessionConsole)
{
    if (!sessionConsole || !*sessionConsole
        || std::strspn(sessionConsole, "0123456789") != std::strlen(sessionConsole)
        || std::strlen(sessionConsole) > 4)
        return false;
    int fd = open(kActivePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
    m_sessionConsole = std::string("tty") + sessionConsole;
    return true;
}

bool ActiveConsole::SessionInFront() const
{
    // Read from the start each time: that is also what re-arms the kernel's
    // notice of the next change.
    char text[32];
    ssize_t count = pread(m_fd, text, sizeof text - 1, 0);
    if (count <= 0)
        return false;
    text[count] = '\0';
    text[std::strcspn(text, " \n")] = '\0';
    return m_sessionConsole == text;
}
