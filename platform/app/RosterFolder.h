#pragma once

// The roster's files in the per-user folder (base/UserFolder.h). For each
// signature and display (see DisplaySession.h) the folder holds
//   NAME,DISPLAY.sock  the listening socket of the application running on
//                      that display,
//   NAME,DISPLAY.lock  its start lock (see StartLock.h);
// beside them the storage kit keeps NAME.exe, where the application's
// executable lies (storage/ApplicationDirectory.h).

#include "base/UserFolder.h"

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
/// The top bit of a record's length: its sender waits until the message has
/// been handled, and after the answer below the listener then sends the
/// handler's reply code (4 bytes, little-endian; 0 for none). A message
/// dropped unhandled gets no reply code: the connection ends.
constexpr uint32 kWaitsForReply = 0x80000000;
/// How long the listener keeps a connection whose sender waits for a reply.
constexpr std::chrono::milliseconds kReplyDeadline { 10000 };
/// The listener's answer to a record: posted, or not taken.
constexpr char kAccepted = 'A';
constexpr char kRefused = 'N';

struct SignatureFiles {
    std::string socket;
    std::string lock;
};

/// The files of canonical signature in folder, for this process's display.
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

}
