#pragma once

// The application: the process's one looper whose loop runs in the thread
// that calls Run (the main thread). It registers its signature with the
// roster when it is made, so that further copies find it, and it owns the
// pulse: Pulse() is called every PulseRate microseconds, and a pulse is never
// queued behind another that is still pending, so a long block (an alert's
// Go) leaves no pile of pulses behind.
//
// be_app is the application object while one exists.

#include "Looper.h"
#include "SupportDefs.h"

#include <atomic>
#include <memory>
#include <string>

class BApplication;
extern BApplication* be_app;

class BApplication : public BLooper {
public:
    /// Registers signature (a MIME type) with the roster, for this user and
    /// display, and sets be_app. When the roster refuses the registration
    /// (another copy runs on this display, its folder is not sound), stderr
    /// says why and Run returns at once: one copy runs, not two. Also makes
    /// SIGPIPE and SIGXFSZ ignored: a closed socket or a file-size limit
    /// makes the write fail instead of ending the program.
    explicit BApplication(const char* signature);
    ~BApplication() override;

    /// Runs the loop in the calling thread; returns once the application has
    /// quit. Posts B_READY_TO_RUN first. While it runs, SIGTERM, SIGINT and
    /// SIGHUP post B_QUIT_REQUESTED (a second such signal ends the process).
    thread_id Run() override;
    /// Ends the loop after the current message (from any thread).
    void Quit() override;
    /// The default asks every window to close (posts B_QUIT_REQUESTED to
    /// it), waits for them without holding the application's lock, and
    /// agrees; a window still open after a few seconds counts as a refusal,
    /// and the application goes on running.
    bool QuitRequested() override;

    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    /// Hooks, called in the application's thread with it locked; the
    /// defaults do nothing. B_PULSE, B_READY_TO_RUN, B_ARGV_RECEIVED ("argv"
    /// strings), B_APP_ACTIVATED ("active") and B_REFS_RECEIVED are routed
    /// to them before MessageReceived; B_ABOUT_REQUESTED reaches
    /// AboutRequested through the default MessageReceived.
    virtual void Pulse();
    virtual void ReadyToRun();
    virtual void ArgvReceived(int32 argc, char** argv);
    virtual void AppActivated(bool active);
    virtual void RefsReceived(BMessage* message);
    virtual void AboutRequested();

    /// Pulses every rate microseconds; 0 stops them.
    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const;

    /// How many windows (of any kind, alerts included) the application has.
    int32 CountWindows() const;
    /// The index-th window, or nullptr.
    BLooper* WindowAt(int32 index) const;

    const char* Signature() const;

    /// For the interface kit: every window registers when it is made and
    /// unregisters when it is destroyed.
    void AddWindow(BLooper* window);
    void RemoveWindow(BLooper* window);

protected:
    bigtime_t WakeUpDeadline() const override;
    void DeadlineReached() override;
    void LoopEnded() override;

private:
    void CloseWindows();

    std::string m_signature;
    std::atomic<bigtime_t> m_pulseRate = 0;
    std::atomic<bigtime_t> m_nextPulse = B_INFINITE_TIMEOUT;
    struct WindowList;
    std::unique_ptr<WindowList> m_windows;
    std::unique_ptr<class RosterRegistration> m_registration;
    // Declared last, so that its thread, which posts to this object, stops
    // first.
    std::unique_ptr<class QuitSignals> m_quitSignals;
    bool m_refused = false;
};
