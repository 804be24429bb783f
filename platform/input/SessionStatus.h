#pragma once

// Whether keys read from the input devices are the user's own: the devices
// see every key typed on the machine, in every session and on the lock
// screen, so they count only while the login session this program serves is
// in front and not locked. One thread follows the session and sets the
// state (the logind watch); the application's thread reads it at every pulse,
// without a lock or a system call.

#include <atomic>

class SessionStatus {
public:
    enum class State {
        Asking, // not known yet: keys do not count
        InFront, // active and not locked: keys count
        Away, // another session is in front, or the screen is locked
        CannotAsk, // this machine has no logind: keys count, as far as can be known
        CannotFollow, // logind is there but the session cannot be followed: keys do not count
    };

    State Get() const { return m_state.load(std::memory_order_acquire); }
    void Set(State state) { m_state.store(state, std::memory_order_release); }

    /// Whether a key going down now may launch anything.
    bool KeysCount() const
    {
        State state = Get();
        return state == State::InFront || state == State::CannotAsk;
    }

private:
    std::atomic<State> m_state { State::Asking };
};
