#pragma once

// Where the roster keeps its files: one folder per user, of mode 0700, under
// $XDG_RUNTIME_DIR, or in a private fallback folder in the temporary folder
// when that variable is unset. For each signature the folder holds
//   NAME.sock  the running application's listening socket,
//   NAME.lock  the start lock (see StartLock.h),
//   NAME.exe   the path of the executable that last registered it.
// The folder is refused, and nothing is registered or found, unless it is a
// real folder (not a link) owned by this user with mode 0700.

#include <SupportDefs.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace roster {

/// A record on a roster socket is a 4-byte little-endian length followed by
/// that many bytes of a flattened message; longer records are refused.
constexpr uint32 kMaxRecordBytes = 256 * 1024;
/// A connection must complete each record within this time.
constexpr std::chrono::milliseconds kRecordDeadline { 2000 };
/// The listener's answer to a record: posted, or not taken.
constexpr char kAccepted = 'A';
constexpr char kRefused = 'N';

/// The checked per-user folder, created 0700 when missing; nullopt when it is
/// refused (the reason is printed on stderr once per folder).
std::optional<std::string> UserFolder();

struct SignatureFiles {
    std::string socket;
    std::string lock;
    std::string executable;
};

/// The files of canonical signature in folder.
SignatureFiles FilesFor(const std::string& folder, const std::string& canonicalSignature);

/// A sockaddr_un for a socket path. A path too long for sun_path is reached
/// through an open descriptor of its folder (/proc/self/fd/N/NAME).
class UnixAddress {
public:
    explicit UnixAddress(const std::string& path);
    ~UnixAddress();
    UnixAddress(const UnixAddress&) = delete;
    UnixAddress& operator=(const UnixAddress&) = delete;

    bool IsValid() const { return m_valid; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Length() const { return m_length; }

private:
    sockaddr_un m_address {};
    socklen_t m_length = 0;
    int m_folderFd = -1;
    bool m_valid = false;
};

/// Prints message on stderr the first time it is given, never again.
void ReportOnce(const std::string& message);

}
