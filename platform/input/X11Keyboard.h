#pragma once

// The keyboard read from an X server, on a display connection of its own.
//
// The connection is opened at the first Read (XOpenDisplay(NULL), so
// $DISPLAY) and listens to XInput 2 raw key events on the root window: they
// come from every keyboard whichever window has the focus, and nothing is
// grabbed, so the focused application still gets every key. One XQueryKeymap
// at start says which keys (modifiers included) are already down.
//
// A reader thread of this class takes the events as they arrive, so that a
// change of the keyboard mapping is read at once, before the keys that
// follow it (xdotool maps a missing key for the few milliseconds of its tap).
// It is named "x11-keyboard", and sleeps in poll while the keyboard is idle, and sends the server nothing
// for key and lock events. A Read first lets the reader take what has
// already arrived, then reports; with nothing new it makes no request and
// allocates nothing.
//
// A lost server never ends the process through Xlib: Read fails from then on
// and asks the application to quit, because the desktop session is over.
// With no server at start, Read fails and tries again at most once per retry
// interval.
//
// Read is called from one thread only (the application's); the state the
// reader fills is behind a mutex of this class.

#include "KeyState.h"
#include "KeyboardBackend.h"

#include <Keyboard.h>
#include <SupportDefs.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct _XDisplay;
union _XEvent;

class X11Keyboard final : public KeyboardBackend {
public:
    static constexpr std::chrono::milliseconds kDefaultRetryInterval { 3000 };

    /// Whether $DISPLAY can be read with XInput 2; when not, *why gets the
    /// line that says why. Opens and closes a connection of its own.
    static bool Probe(std::string* why);

    explicit X11Keyboard(std::chrono::milliseconds retryInterval = kDefaultRetryInterval);
    ~X11Keyboard() override;
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    /// get_key_info's work: B_OK with info filled; B_NO_INIT while there is
    /// no server to read; B_IO_ERROR once the server has been lost.
    status_t Read(key_info* info) override;

    /// How many requests have been sent on the connection so far (0 without
    /// one), for benchmarks that show a Read makes none.
    uint64 RequestsSent() const override;

private:
    enum class Connection { Closed, Open, Lost };

    // Connect's phases, in order; each returns false when the server cannot
    // be used.
    status_t Connect();
    bool OpenDisplay();
    bool SelectRawKeys();
    void SelectKeyboardChanges();
    void LoadDownKeys();
    bool ConfirmConnection();

    void CloseDisplay();
    void DropLostDisplay();
    void StartReader();
    void StopReader();
    void ReaderLoop();
    bool Arrived() const;
    void WaitForReader();
    void ReadEvents();
    void HandleEvent(_XEvent& event);
    void LoadKeyboardMapping();
    void LoadLockIndicators();
    void ApplyIndicators(unsigned int state);
    void SessionLost();

    static void OnConnectionLost(_XDisplay* display, void* keyboard);

    std::chrono::milliseconds m_retryInterval;
    std::chrono::steady_clock::time_point m_nextAttempt {};
    Connection m_connection = Connection::Closed;
    _XDisplay* m_display = nullptr;
    std::atomic<bool> m_lost { false };
    std::atomic<uint64> m_requestsSent { 0 };

    static constexpr std::chrono::seconds kReaderStopWait { 2 };

    std::thread m_reader;
    bool m_readerAbandoned = false;
    int m_wakeReader = -1; // an eventfd that ends the reader
    // Touched by the reader only once the connection is open.
    bool m_mappingChanged = false;
    bool m_indicatorsChanged = false;
    int m_inputOpcode = -1;
    int m_xkbEventBase = -1;
    // The indicator names (atoms, 0 when the server has none) and numbers
    // (-1 when there is no such indicator) of Caps, Num and Scroll Lock.
    unsigned long m_capsLockName = 0;
    unsigned long m_numLockName = 0;
    unsigned long m_scrollLockName = 0;
    int m_capsIndicator = -1;
    int m_numIndicator = -1;
    int m_scrollIndicator = -1;

    std::mutex m_mutex;
    std::condition_variable m_readerIdle;
    bool m_readerBusy = false; // guarded by m_mutex
    bool m_readerRunning = false; // guarded by m_mutex
    KeyState m_state; // guarded by m_mutex
};
