#pragma once

// SIGTERM, SIGINT and SIGHUP end the application the way a quit request
// does: the windows are closed, nothing is left half done, the roster's
// socket goes with the application, and the process ends normally. The
// handler only writes a byte to a pipe; a thread of this object reads it and
// posts B_QUIT_REQUESTED to the application. Each signal's handler is used
// once: a second one of the same kind ends the process at once, for a quit
// that does not get through (an application blocked in an alert). Made by
// BApplication::Run for the time of its loop; one at a time.

#include <csignal>
#include <thread>

class BLooper;

class QuitSignals {
public:
    /// Installs the handlers; quit requests go to application.
    explicit QuitSignals(BLooper* application);
    /// Puts the previous handlers back and stops the thread.
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    static constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };

    void Watch();

    BLooper* m_application;
    int m_pipe[2] = { -1, -1 };
    struct sigaction m_previous[3] = {};
    std::thread m_thread;
};
