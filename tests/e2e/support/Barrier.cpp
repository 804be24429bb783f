#include "Barrier.h"

#include "Files.h"
#include "Wait.h"

#include <algorithm>
#include <thread>

namespace testsupport {

namespace {

    // Several of the copy's 100 ms pulses: a tap it saw has launched by then.
    constexpr std::chrono::milliseconds kRetap { 500 };
    // Two and a half pulses, as a person leaves between two taps.
    constexpr std::chrono::milliseconds kTapInterval { 250 };

}

Barrier::Barrier(TrundoSession& session, int slot, std::string keys)
    : m_session(session)
    , m_slot(slot)
    , m_keys(std::move(keys))
    , m_log(session.Home().Root() + "/barrier-" + std::to_string(slot) + ".log")
    , m_program(session.Home().Home() + "/bin/barrier-" + std::to_string(slot))
{
    WriteExecutable(m_program, "#!/bin/sh\necho passed >> '" + m_log + "'\n");
}

Barrier::Barrier(TrundoSession& session)
    : Barrier(session, 26 + 10, "ctrl+F11")
{
}

void Barrier::WriteAsTheOnlyBinding() const
{
    std::vector<std::string> texts;
    Bind(texts);
    m_session.WriteSettings(texts);
}

void Barrier::Bind(std::vector<std::string>& texts) const
{
    if (texts.size() < 39)
        texts.resize(39);
    texts[size_t(m_slot)] = m_program;
}

size_t Barrier::Count() const
{
    std::string text = ReadFile(m_log).value_or("");
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

bool Barrier::Pass(std::chrono::milliseconds timeout)
{
    return Pass(m_session.X(), timeout);
}

bool Barrier::Pass(const Xvfb& display, std::chrono::milliseconds timeout)
{
    size_t before = Count();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // A press is lost when it comes before the copy reads the keyboard, or
    // before the pulse that re-arms it after a launch: tap again until one
    // is seen. Any tap that is seen came after the action under test.
    while (std::chrono::steady_clock::now() < deadline) {
        if (display.Xdotool({ "key", m_keys }) != 0)
            return false;
        if (WaitUntil([&] { return Count() > before; }, kRetap)) {
            bool ended = WaitUntil([&] { return !m_session.ProgramsRunning(); }, timeout);
            // A tap interval: the copy takes a press as new only at a pulse
            // after one that saw every key up, and the test's next press
            // must not fall into the sentinel's.
            std::this_thread::sleep_for(kTapInterval);
            return ended;
        }
    }
    return Count() > before;
}

}
