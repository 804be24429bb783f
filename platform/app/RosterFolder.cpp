#include "RosterFolder.h"

#include "DisplaySession.h"
#include "base/UserFolder.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace roster {

SignatureFiles FilesFor(const std::string& folder, const std::string& canonicalSignature)
{
    // Registration is per display: a copy on another display is another
    // application. A comma is no character of a signature, so the two parts
    // stay apart.
    std::string stem = folder + "/" + base::SignatureFileStem(canonicalSignature + "," + DisplaySession());
    return { stem + ".sock", stem + ".lock" };
}

UnixAddress::UnixAddress(const std::string& path)
{
    m_address.sun_family = AF_UNIX;
    std::string target = path;
    if (target.size() >= sizeof m_address.sun_path) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return;
        m_folderFd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0)
            return;
        target = "/proc/self/fd/" + std::to_string(m_folderFd) + path.substr(slash);
        if (target.size() >= sizeof m_address.sun_path)
            return;
    }
    std::memcpy(m_address.sun_path, target.c_str(), target.size() + 1);
    m_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
    m_valid = true;
}

UnixAddress::~UnixAddress()
{
    if (m_folderFd >= 0)
        close(m_folderFd);
}

}
