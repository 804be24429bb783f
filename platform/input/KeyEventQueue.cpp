/*
 * Carries key events from reader threads to the thread that owns the KeyState. Push appends under
 * the mutex and raises m_pending. Apply checks that flag without the lock, copies the batch to
 * m_taken, empties the queue and replays the batch in order once the mutex is free.
 */
#include "KeyEventQueue.h"

#include <cerrno>
#include <cstdio>

bool KeyEventQueue::Push(const KeyEvent& event)
{
    std::lock_guard guard(m_mutex);
    if (m_length == kCapacity) {
        m_overflowed = true;
        m_pending.store(true, std::memory_order_release);
        return false;
    }
    m_events[m_length++] = event;
    m_pending.store(true, std::memory_order_release);
    return true;
}

void KeyEventQueue::Apply(KeyState& state)
{
    if (!m_pending.load(std::memory_order_acquire))
        return;
    int length;
    bool overflowed;
    {
        std::lock_guard guard(m_mutex);
        length = m_length;
        overflowed = m_overflowed;
        for (int i = 0; i < length; ++i)
            m_taken[i] = m_events[i];
        m_length = 0;
        m_overflowed = false;
        m_pending.store(false, std::memory_order_relaxed);
    }
    if (overflowed) {
        std::fprintf(stderr,
            "%s: more key events came than could be kept while the program was busy; every key counts as up "
            "until it is pressed again\n",
            program_invocation_short_name);
        // The copied events are dropped too: with later ones lost, replaying them could leave a
        // key down whose release is missing.
        state.ReleaseAll();
        return;
    }
    for (int i = 0; i < length; ++i) {
        const KeyEvent& event = m_taken[i];
        switch (event.kind) {
        case KeyEvent::Kind::Press:
            // Set before the press, so the state already has this event's code when the key goes
            // down.
            state.SetKeyCode(event.key, event.code);
            state.Press(event.key, event.receivedAt);
            break;
        case KeyEvent::Kind::Release:
            state.Release(event.key);
            break;
        case KeyEvent::Kind::Held:
            state.SetKeyCode(event.key, event.code);
            state.SetDown(event.key);
            break;
        case KeyEvent::Kind::Locks:
            state.SetLocks(event.locks);
            break;
        }
    }
}
