#pragma once

// Waiting in tests: poll a condition until it holds or a deadline passes, so
// that a test never hangs. Callers turn a false result into a failure that
// says what never happened.

#include <chrono>
#include <thread>

namespace testsupport {

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}
