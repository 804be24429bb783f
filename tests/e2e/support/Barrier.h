#pragma once

// Showing that something did not happen, without a pause: after the action
// under test, a sentinel hotkey is pressed whose program writes a line of
// its own. Key presses and hand-offs reach the running copy's application
// in the order they came, so once the sentinel's line is there, whatever
// the earlier action was to cause has been dealt with: the test can assert
// what must or must not have followed it.
//
// Launched programs run side by side, so the barrier also waits for every
// program of the session's bin folder to end. The sentinel's program logs to
// a file of its own, so the session's launch
// log holds only what the test itself bound.

#include "TrundoSession.h"

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class Barrier {
public:
    /// A sentinel on slot (0 to 38), pressed with keys in xdotool's words
    /// ("ctrl+F11" for slot 36 + 10): a key the test leaves free.
    Barrier(TrundoSession& session, int slot, std::string keys);
    /// The sentinel on Ctrl+F11 (slot 26 + 10), which the start-up tests
    /// leave free.
    explicit Barrier(TrundoSession& session);

    /// Writes the session's settings with the sentinel as their one binding.
    void WriteAsTheOnlyBinding() const;

    /// Binds the sentinel's slot in texts (which grows to 39 texts).
    void Bind(std::vector<std::string>& texts) const;
    /// The program the sentinel's slot runs.
    const std::string& Program() const { return m_program; }

    /// Taps the sentinel key on display (the session's Xvfb by default),
    /// again every half second, until its program has run once more, then
    /// waits until no program of the session's bin folder runs (the earlier
    /// launches have written their lines); false when either never happened
    /// within timeout.
    bool Pass(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool Pass(const Xvfb& display, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    size_t Count() const;

    TrundoSession& m_session;
    int m_slot;
    std::string m_keys;
    std::string m_log;
    std::string m_program;
};

}
