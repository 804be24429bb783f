#include "PressStream.h"

#include <algorithm>

void PressStream::SetPace(std::optional<RepeatPace> pace)
{
    m_pace = pace;
}

// How long after a repeat the next one still belongs to the stream.
PressStream::Clock::duration PressStream::RepeatWindow() const
{
    return m_pace->interval + std::max<Clock::duration>(m_pace->interval, kSlack);
}

// How far from one delay after the press its first repeat may come.
PressStream::Clock::duration PressStream::DelayWindow() const
{
    return std::max<Clock::duration>(m_pace->delay / 4, kSlack);
}

std::optional<PressStream::Clock::time_point> PressStream::Deadline() const
{
    if (!m_pace)
        return std::nullopt;
    switch (m_phase) {
    case Phase::Idle:
        break;
    case Phase::Pressed:
        return m_last + m_pace->delay + DelayWindow();
    case Phase::HeldBack:
        return m_heldBack + RepeatWindow();
    case Phase::Repeating:
        return m_last + RepeatWindow();
    }
    return std::nullopt;
}

void PressStream::AdvanceTo(Clock::time_point now, Changes& changes)
{
    while (std::optional<Clock::time_point> deadline = Deadline()) {
        if (*deadline > now)
            return;
        if (m_phase == Phase::HeldBack) {
            // The stream did not go on: the held-back press was a new tap.
            changes.Add({ Change::Kind::Up, m_key, *deadline });
            changes.Add({ Change::Kind::Down, m_key, *deadline });
            m_phase = Phase::Pressed;
            m_last = m_heldBack;
            continue;
        }
        changes.Add({ Change::Kind::Up, m_key, *deadline });
        m_phase = Phase::Idle;
    }
}

void PressStream::Begin(Key key, Clock::time_point at, Changes& changes)
{
    changes.Add({ Change::Kind::Down, key, at });
    m_key = key;
    m_last = at;
    m_phase = Phase::Pressed;
}

PressStream::Changes PressStream::Press(Key key, Clock::time_point receivedAt)
{
    Changes changes;
    if (!m_pace) {
        changes.Add({ Change::Kind::Down, key, receivedAt });
        changes.Add({ Change::Kind::Up, key, receivedAt });
        return changes;
    }
    AdvanceTo(receivedAt, changes);
    if (m_phase != Phase::Idle && key != m_key) {
        // A desktop repeats only the key pressed last. A press held back
        // is taken for a repeat: a launch that may not have been asked for
        // would be a surprise, a lost one is pressed again.
        changes.Add({ Change::Kind::Up, m_key, receivedAt });
        m_phase = Phase::Idle;
    }
    Clock::duration gap = receivedAt - m_last;
    switch (m_phase) {
    case Phase::Idle:
        Begin(key, receivedAt, changes);
        break;
    case Phase::Pressed:
        if (gap <= RepeatWindow()) {
            // Faster than any person taps: the desktop's repeat.
            m_phase = Phase::Repeating;
            m_last = receivedAt;
        } else if (gap >= m_pace->delay - DelayWindow()) {
            m_phase = Phase::HeldBack;
            m_heldBack = receivedAt;
        } else {
            changes.Add({ Change::Kind::Up, key, receivedAt });
            Begin(key, receivedAt, changes);
        }
        break;
    case Phase::HeldBack:
    case Phase::Repeating:
        // Within the repeat window (AdvanceTo ended the stream otherwise):
        // the stream goes on, and a held-back press was its first repeat.
        m_phase = Phase::Repeating;
        m_last = receivedAt;
        break;
    }
    return changes;
}

PressStream::Changes PressStream::Advance(Clock::time_point now)
{
    Changes changes;
    if (m_pace)
        AdvanceTo(now, changes);
    return changes;
}
