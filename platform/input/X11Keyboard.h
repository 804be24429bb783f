#pragma once

// The keyboard read from an X server, on a connection of its own (XCB).
//
// The connection is opened at the first Read ($DISPLAY) and listens to
// XInput 2 raw key events on the root window: they come from every keyboard
// whichever window has the focus, and nothing is grabbed, so the focused
// application still gets every key. One QueryKeymap at start says which keys
// (modifiers included) are already down.
//
// A reader thread of this class ("x11-keyboard") takes the events as they
// arrive and pushes them into a KeyEventQueue, each key with the code the
// mapping gave it then: a change of the mapping is read at once, before the
// keys that follow it (xdotool maps a missing key for the few milliseconds
// of its tap). It sleeps in poll while the keyboard is idle and sends the
// server nothing for key and lock events. A Read takes what the reader
// queued and reports; with nothing new it takes no lock, makes no system
// call and no request, and allocates nothing.
//
// Each request's error is taken with its reply; a lost server is the
// connection's own error state, seen by the reader. Read then fails from
// then on and asks the application to quit, because the desktop session is
// over. With no server at start, Read fails and tries again at most once per
// retry interval.
//
// Read is called from one thread only (the application's).

#include "HandedPresses.h"
#include "KeyEventQueue.h"
#include "KeyState.h"
#include "KeyboardBackend.h"

#include <Keyboard.h>
#include <SupportDefs.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct xcb_connection_t;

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
    bool TakePress(const HandedPress& press) override;

    /// How many requests have been sent on the connection so far (0 without
    /// one), for benchmarks that show a Read makes none.
    uint64 RequestsSent() const override;

    /// For tests and benchmarks: waits (at most timeout) until every event
    /// the server sent before this call is queued for the next Read. False
    /// without a running reader or when the time ran out.
    bool Synchronize(std::chrono::milliseconds timeout = std::chrono::seconds(2));

private:
    enum class Connection { Closed, Open, Lost };

    status_t Connect();
    bool SelectRawKeys();
    void SelectKeyboardChanges();
    void LoadDownKeys();
    bool StartReader();
    void StopReader();
    void ReaderLoop();
    void SyncForTest();
    // One event as XCB gives it (an xcb_generic_event_t).
    void HandleEvent(const void* event);
    void LoadKeyboardMapping();
    void LoadLockIndicators();
    uint32 LocksOf(uint32 state) const;
    void PushLocks(uint32 state);
    void SessionLost();

    std::chrono::milliseconds m_retryInterval;
    std::chrono::steady_clock::time_point m_nextAttempt {};
    Connection m_connection = Connection::Closed;
    xcb_connection_t* m_xcb = nullptr;
    uint32 m_root = 0;
    std::atomic<bool> m_lost { false };
    std::atomic<uint64> m_requestsSent { 0 };

    static constexpr std::chrono::seconds kReaderStopWait { 2 };

    std::thread m_reader;
    bool m_readerAbandoned = false;
    int m_wakeReader = -1; // an eventfd that wakes the reader
    std::atomic<bool> m_stopReader { false };

    // The reader's own, once it runs (Connect fills them before).
    int m_inputOpcode = -1;
    int m_xkbEventBase = -1;
    std::array<uint8, KeyState::kDeviceKeyCount> m_codes {};
    // The indicator names (atoms, 0 when the server has none) and numbers
    // (-1 when there is no such indicator) of Caps, Num and Scroll Lock.
    uint32 m_capsLockName = 0;
    uint32 m_numLockName = 0;
    uint32 m_scrollLockName = 0;
    int m_capsIndicator = -1;
    int m_numIndicator = -1;
    int m_scrollIndicator = -1;

    KeyEventQueue m_queue;
    HandedPresses m_handed;
    KeyState m_state; // the application's thread's only

    // Synchronize's hand-off with the reader, and the reader's end.
    std::mutex m_syncMutex;
    std::condition_variable m_syncDone;
    uint64 m_syncWanted = 0; // guarded by m_syncMutex
    uint64 m_syncReached = 0; // guarded by m_syncMutex
    bool m_readerRunning = false; // guarded by m_syncMutex
};
