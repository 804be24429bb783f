/*
 * Carries a signal out of its handler to an ordinary thread, where quit may take locks and
 * allocate. The handler writes the signal's number to a pipe; Watch blocks on the other end and
 * calls quit for each number it reads. The destructor takes the handlers away, then sends a 0 byte
 * and joins the thread before it closes the pipe.
 */
#include "QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The pipe the handler writes to; -1 while no QuitSignals exists.
std::atomic<int> g_signalPipe = -1;

// A signal byte; the byte 0 asks the thread to stop.
void OnQuitSignal(int number)
{
    // write may change errno, and the interrupted code may be about to read its own.
    int saved = errno;
    int fd = g_signalPipe.load();
    if (fd >= 0) {
        char byte = static_cast<char>(number);
        (void)!write(fd, &byte, 1);
    }
    errno = saved;
}

}

QuitSignals::QuitSignals(std::function<void()> quit)
    : m_quit(std::move(quit))
{
    if (pipe2(m_pipe, O_CLOEXEC) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    // A full pipe must not block the handler; the bytes already waiting ask for the same quit.
    fcntl(m_pipe[1], F_SETFL, O_NONBLOCK);
    g_signalPipe = m_pipe[1];
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "quit-signals");
        Watch();
    });
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action { };
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &m_previous[i]);
    }
}

QuitSignals::~QuitSignals()
{
    if (m_pipe[1] < 0)
        return;
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], m_asked ? &ignore : &m_previous[i], nullptr);
    g_signalPipe = -1;
    char stop = 0;
    while (write(m_pipe[1], &stop, 1) < 0 && errno == EINTR) { }
    m_thread.join();
    close(m_pipe[0]);
    close(m_pipe[1]);
}

void QuitSignals::Watch()
{
    for (;;) {
        char byte = 0;
        ssize_t count = read(m_pipe[0], &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || byte == 0)
            return;
        m_asked = true;
        m_quit();
    }
}
