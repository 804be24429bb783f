#pragma once

// A drag source for tests: drops data onto an X window through the XDND
// protocol (version 5), as a file manager does when the user drags files.
// It talks to the X server on its own connection and answers the target's
// request for the data itself, so the target sees a real drop.

#include <chrono>
#include <string>

namespace testsupport {

struct XdndOutcome {
    bool accepted = false; // the target's last status accepted the drop
    bool delivered = false; // the target asked for the data and got it
    bool finished = false; // the target said it was done
    std::string requestedType; // the type the target asked for
    std::string error; // what went wrong, empty when nothing did
};

/// Drags data of MIME type (e.g. "text/uri-list") onto window (an X window
/// id, the top-level window that carries XdndAware) and drops it at
/// (rootX, rootY) in screen coordinates. Waits at most timeout for the
/// target's answers.
XdndOutcome XdndDrop(const std::string& displayName, unsigned long window, int rootX, int rootY,
    const std::string& type, const std::string& data,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

/// The file URI for an absolute path, with every byte outside the unreserved
/// set %-escaped (so spaces and non-UTF-8 bytes travel intact).
std::string FileUri(const std::string& path);

}
