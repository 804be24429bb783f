#pragma once

// SIGTERM, SIGINT and SIGHUP end the application the way a quit request
// does: the windows are closed, nothing is left half done, the roster's
// socket goes with the application, and the process ends normally. The
// handler only writes a byte to a pipe; a thread of this object reads it and
// calls the quit it was given, which also asks every open window to quit,
// so that an alert that holds the application's loop (the About box) ends
// and the loop gets to the quit. A further signal does the same again, and
// never ends the process outright: that would leave the socket behind. Made
// by BApplication::Run for the time of its loop; one at a time.

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

class QuitSignals {
public:
    /// Installs the handlers; each signal calls quit on the object's thread.
    explicit QuitSignals(std::function<void()> quit);
    /// Puts the previous handlers back and stops the thread; once a signal
    /// has asked for the quit, further ones are ignored instead, so that a
    /// second signal during the last steps of the quit does not end the
    /// process with a signal's status.
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    static constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };

    void Watch();

    std::function<void()> m_quit;
    std::atomic<bool> m_asked { false };
    int m_pipe[2] = { -1, -1 };
    struct sigaction m_previous[3] = {};
    std::thread m_thread;
};
