#include "X11Keyboard.h"

#include "KeyCodes.h"

#include <AppDefs.h>
#include <Application.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {

// Xlib's error handlers are global to the process, and its defaults end it.
// Ours are installed only while this class works on its connection (another
// kit may install its own for its display in between) and take only the
// errors of that connection; any other display's go to whatever handler was
// installed before.
std::atomic<Display*> g_ownDisplay { nullptr };
std::atomic<XIOErrorHandler> g_previousIOErrorHandler { nullptr };
std::atomic<XErrorHandler> g_previousErrorHandler { nullptr };
std::atomic<bool> g_protocolError { false };

int OnIOError(Display* display)
{
    // Returning lets Xlib go on to the connection's exit handler, which marks
    // the loss instead of ending the process.
    if (display == g_ownDisplay.load())
        return 0;
    XIOErrorHandler previous = g_previousIOErrorHandler.load();
    return previous ? previous(display) : 0;
}

int OnError(Display* display, XErrorEvent* error)
{
    if (display == g_ownDisplay.load()) {
        g_protocolError = true;
        return 0;
    }
    XErrorHandler previous = g_previousErrorHandler.load();
    return previous ? previous(display, error) : 0;
}

// Puts our handlers in place for the lifetime of the object.
class HandlerScope {
public:
    HandlerScope()
    {
        g_previousIOErrorHandler = XSetIOErrorHandler(OnIOError);
        g_previousErrorHandler = XSetErrorHandler(OnError);
    }
    ~HandlerScope()
    {
        // If another thread installed a handler meanwhile, that one stays.
        XIOErrorHandler currentIO = XSetIOErrorHandler(g_previousIOErrorHandler.load());
        if (currentIO != OnIOError)
            XSetIOErrorHandler(currentIO);
        XErrorHandler current = XSetErrorHandler(g_previousErrorHandler.load());
        if (current != OnError)
            XSetErrorHandler(current);
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

}

bool X11Keyboard::Probe(std::string* why)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !name[0]) {
        *why = "no display to read the keyboard from: DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        *why = "cannot open display \"" + std::string(name) + "\"";
        return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    bool hasInput = XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
    XCloseDisplay(display);
    if (!hasInput)
        *why = "display \"" + std::string(name) + "\" has no XInput extension to read the keyboard with";
    return hasInput;
}

X11Keyboard::X11Keyboard(std::chrono::milliseconds retryInterval)
    : m_retryInterval(retryInterval)
{
}

X11Keyboard::~X11Keyboard()
{
    StopReader();
    if (m_readerAbandoned)
        return;
    if (m_lost) {
        DropLostDisplay();
    } else if (m_display) {
        HandlerScope scope;
        CloseDisplay();
    }
}

uint64 X11Keyboard::RequestsSent() const
{
    return m_requestsSent.load();
}

status_t X11Keyboard::Read(key_info* info)
{
    if (m_connection == Connection::Lost)
        return B_IO_ERROR;
    if (m_connection == Connection::Closed) {
        if (std::chrono::steady_clock::now() < m_nextAttempt)
            return B_NO_INIT;
        status_t status = Connect();
        if (status != B_OK)
            return status;
    }
    WaitForReader();
    if (m_lost) {
        SessionLost();
        return B_IO_ERROR;
    }
    std::lock_guard lock(m_mutex);
    m_state.Report(info, KeyState::Clock::now());
    return B_OK;
}

status_t X11Keyboard::Connect()
{
    m_nextAttempt = std::chrono::steady_clock::now() + m_retryInterval;
    HandlerScope scope;
    if (!OpenDisplay())
        return B_NO_INIT;
    if (!SelectRawKeys()) {
        CloseDisplay();
        return B_NO_INIT;
    }
    SelectKeyboardChanges();
    LoadKeyboardMapping();
    LoadLockIndicators();
    LoadDownKeys();
    if (!ConfirmConnection()) {
        CloseDisplay();
        return B_NO_INIT;
    }
    m_requestsSent = uint64(XNextRequest(m_display) - 1);
    StartReader();
    m_connection = Connection::Open;
    return B_OK;
}

bool X11Keyboard::OpenDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    m_display = display;
    m_lost = false;
    g_ownDisplay = display;
    g_protocolError = false;
    XSetIOErrorExitHandler(display, OnConnectionLost, this);
    return true;
}

bool X11Keyboard::SelectRawKeys()
{
    int inputEvent = 0;
    int inputError = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(m_display, "XInputExtension", &m_inputOpcode, &inputEvent, &inputError)
        || XIQueryVersion(m_display, &major, &minor) != Success || m_lost)
        return false;
    // Raw events come from every keyboard whichever window has the focus, and
    // listening to them grabs nothing.
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XIEventMask eventMask { XIAllMasterDevices, int(sizeof mask), mask };
    XISelectEvents(m_display, DefaultRootWindow(m_display), &eventMask, 1);
    return true;
}

void X11Keyboard::SelectKeyboardChanges()
{
    int xkbOpcode = 0;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(m_display, &xkbOpcode, &m_xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        m_xkbEventBase = -1;
        return;
    }
    // The lock states arrive as indicator changes, so a pulse need not ask
    // for them; a new mapping or keyboard is re-read when it comes.
    XkbSelectEventDetails(
        m_display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask, XkbAllIndicatorsMask);
    unsigned int mapEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(m_display, XkbUseCoreKbd, mapEvents, mapEvents);
    // The names never change on one connection; their numbers may.
    m_capsLockName = XInternAtom(m_display, "Caps Lock", True);
    m_numLockName = XInternAtom(m_display, "Num Lock", True);
    m_scrollLockName = XInternAtom(m_display, "Scroll Lock", True);
}

void X11Keyboard::LoadDownKeys()
{
    // Selected first, then read: a key that goes down in between is down in
    // the keymap, and its press event is then taken as a repeat.
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    std::array<uint8, KeyState::kKeyCount / 8> downBits {};
    for (int i = 0; i < 32; ++i)
        downBits[i] = uint8(keys[i]);
    std::lock_guard lock(m_mutex);
    m_state.SetDownKeys(downBits);
}

bool X11Keyboard::ConfirmConnection()
{
    XSync(m_display, False);
    return !m_lost && !g_protocolError;
}

void X11Keyboard::CloseDisplay()
{
    if (!m_display)
        return;
    XCloseDisplay(m_display);
    m_display = nullptr;
    g_ownDisplay = nullptr;
}

void X11Keyboard::DropLostDisplay()
{
    // Xlib, once it has met the loss in the reader's thread, waits forever in
    // XCloseDisplay for that thread's read to end; so only the socket is
    // closed, and the dead display's memory is left to the process's end.
    if (!m_display)
        return;
    close(ConnectionNumber(m_display));
    m_display = nullptr;
    g_ownDisplay = nullptr;
}

void X11Keyboard::StartReader()
{
    m_wakeReader = eventfd(0, EFD_CLOEXEC);
    if (m_wakeReader < 0) {
        // Without a way to stop it, the reader would outlive this object;
        // Read then takes the events itself, as a batch at each call.
        return;
    }
    {
        // Events that Connect's round trips left in Xlib's queue belong to the
        // first report: it waits for the reader's first pass over them.
        std::lock_guard lock(m_mutex);
        m_readerBusy = true;
        m_readerRunning = true;
    }
    try {
        m_reader = std::thread([this] {
            ReaderLoop();
            {
                std::lock_guard ended(m_mutex);
                m_readerRunning = false;
            }
            m_readerIdle.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: Read takes the events itself.
        std::lock_guard lock(m_mutex);
        m_readerBusy = false;
        m_readerRunning = false;
        close(m_wakeReader);
        m_wakeReader = -1;
    }
}

void X11Keyboard::StopReader()
{
    if (m_reader.joinable()) {
        uint64_t one = 1;
        if (write(m_wakeReader, &one, sizeof one) < 0) {
            // An eventfd only refuses a write when its counter is full, and
            // then the reader is woken already.
        }
        // A reader inside a round trip to a server that no longer answers
        // would keep the process from ending: it is left behind, with the
        // connection and the descriptor it uses.
        std::unique_lock lock(m_mutex);
        bool ended = m_readerIdle.wait_for(lock, kReaderStopWait, [&] { return !m_readerRunning; });
        lock.unlock();
        if (!ended) {
            m_reader.detach();
            m_readerAbandoned = true;
            return;
        }
        m_reader.join();
    }
    if (m_wakeReader >= 0)
        close(m_wakeReader);
    m_wakeReader = -1;
}

void X11Keyboard::ReaderLoop()
{
    // Named so that it shows in a thread list (and tests can tell that the
    // keyboard is being read).
    pthread_setname_np(pthread_self(), "x11-keyboard");
    pollfd sources[2] = { { ConnectionNumber(m_display), POLLIN, 0 }, { m_wakeReader, POLLIN, 0 } };
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            m_readerBusy = true;
        }
        {
            HandlerScope scope;
            // A mapping read by a round trip may bring further events into
            // Xlib's queue, where poll does not see them.
            do {
                ReadEvents();
                if (m_mappingChanged && !m_lost)
                    LoadKeyboardMapping();
                if (m_indicatorsChanged && !m_lost)
                    LoadLockIndicators();
            } while (!m_lost && QLength(m_display) > 0);
            if (!m_lost)
                m_requestsSent = uint64(XNextRequest(m_display) - 1);
        }
        {
            std::lock_guard lock(m_mutex);
            m_readerBusy = false;
        }
        m_readerIdle.notify_all();
        if (m_lost)
            return;
        sources[0].revents = sources[1].revents = 0;
        if (poll(sources, 2, -1) < 0 && errno != EINTR)
            return;
        if (sources[1].revents != 0)
            return;
    }
}

bool X11Keyboard::Arrived() const
{
    // A connection the server has closed polls as readable too; the reader
    // then marks the loss.
    pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
    return poll(&connection, 1, 0) > 0;
}

void X11Keyboard::WaitForReader()
{
    if (!m_reader.joinable()) {
        HandlerScope scope;
        ReadEvents();
        if (m_mappingChanged && !m_lost)
            LoadKeyboardMapping();
        if (m_indicatorsChanged && !m_lost)
            LoadLockIndicators();
        return;
    }
    // What has reached the socket before this call belongs to this report.
    // The reader takes it within microseconds; the deadline only keeps a
    // reader stuck in a round trip from holding up the pulse.
    constexpr auto kDeadline = std::chrono::milliseconds(50);
    constexpr auto kSlice = std::chrono::milliseconds(2);
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::unique_lock lock(m_mutex);
    while (!m_lost && (m_readerBusy || Arrived()) && std::chrono::steady_clock::now() < deadline)
        m_readerIdle.wait_for(lock, kSlice);
}

void X11Keyboard::ReadEvents()
{
    // Only what has already arrived: reading the socket without waiting and
    // without a request.
    int count = XEventsQueued(m_display, QueuedAfterReading);
    for (int i = 0; i < count && !m_lost; ++i) {
        XEvent event;
        XNextEvent(m_display, &event);
        HandleEvent(event);
    }
}

void X11Keyboard::HandleEvent(XEvent& event)
{
    if (event.type == GenericEvent && event.xcookie.extension == m_inputOpcode) {
        if (!XGetEventData(m_display, &event.xcookie))
            return;
        int type = event.xcookie.evtype;
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            // A key event after a mapping change is read with the new mapping.
            if (m_mappingChanged)
                LoadKeyboardMapping();
            int key = static_cast<XIRawEvent*>(event.xcookie.data)->detail;
            std::lock_guard lock(m_mutex);
            if (type == XI_RawKeyPress)
                m_state.Press(key, KeyState::Clock::now());
            else
                m_state.Release(key);
        }
        XFreeEventData(m_display, &event.xcookie);
        return;
    }
    if (event.type == MappingNotify) {
        if (event.xmapping.request == MappingKeyboard)
            m_mappingChanged = true;
        return;
    }
    if (m_xkbEventBase >= 0 && event.type == m_xkbEventBase) {
        auto& xkb = reinterpret_cast<XkbEvent&>(event);
        switch (xkb.any.xkb_type) {
        case XkbIndicatorStateNotify:
            ApplyIndicators(xkb.indicators.state);
            break;
        case XkbNewKeyboardNotify:
            // The server copies the keymap of whichever keyboard was used
            // last, and that one may number its indicators differently.
            m_mappingChanged = true;
            m_indicatorsChanged = true;
            break;
        case XkbMapNotify:
            m_mappingChanged = true;
            break;
        default:
            break;
        }
    }
}

void X11Keyboard::LoadKeyboardMapping()
{
    m_mappingChanged = false;
    int minKey = 0;
    int maxKey = 0;
    XDisplayKeycodes(m_display, &minKey, &maxKey);
    int symbolsPerKey = 0;
    KeySym* symbols = XGetKeyboardMapping(m_display, KeyCode(minKey), maxKey - minKey + 1, &symbolsPerKey);
    std::lock_guard lock(m_mutex);
    m_state.ClearKeyCodes();
    if (!symbols)
        return;
    for (int key = minKey; key <= maxKey; ++key) {
        // A key is named by its first keysym, the one it types unshifted.
        const KeySym* keySymbols = symbols + (key - minKey) * symbolsPerKey;
        for (int level = 0; level < symbolsPerKey; ++level) {
            if (keySymbols[level] != NoSymbol) {
                m_state.SetKeyCode(key, KeyCodeForKeysym(keySymbols[level]));
                break;
            }
        }
    }
    XFree(symbols);
}

void X11Keyboard::LoadLockIndicators()
{
    m_indicatorsChanged = false;
    m_capsIndicator = m_numIndicator = m_scrollIndicator = -1;
    if (m_xkbEventBase < 0)
        return;
    struct Lock {
        Atom name;
        int* indicator;
    };
    const Lock locks[] = { { m_capsLockName, &m_capsIndicator }, { m_numLockName, &m_numIndicator },
        { m_scrollLockName, &m_scrollIndicator } };
    for (const Lock& lock : locks) {
        int index = -1;
        Bool on = False;
        if (lock.name != None && XkbGetNamedIndicator(m_display, lock.name, &index, &on, nullptr, nullptr))
            *lock.indicator = index;
    }
    unsigned int state = 0;
    if (XkbGetIndicatorState(m_display, XkbUseCoreKbd, &state) == Success)
        ApplyIndicators(state);
}

void X11Keyboard::ApplyIndicators(unsigned int state)
{
    auto isOn = [state](int indicator) { return indicator >= 0 && (state >> indicator) & 1; };
    uint32 locks = 0;
    if (isOn(m_capsIndicator))
        locks |= B_CAPS_LOCK;
    if (isOn(m_numIndicator))
        locks |= B_NUM_LOCK;
    if (isOn(m_scrollIndicator))
        locks |= B_SCROLL_LOCK;
    std::lock_guard lock(m_mutex);
    m_state.SetLocks(locks);
}

void X11Keyboard::OnConnectionLost(Display*, void* keyboard)
{
    // Called by Xlib instead of exit(): the connection is unusable from now on.
    static_cast<X11Keyboard*>(keyboard)->m_lost = true;
}

void X11Keyboard::SessionLost()
{
    m_connection = Connection::Lost;
    StopReader();
    if (!m_readerAbandoned)
        DropLostDisplay();
    // Without its X server the desktop session is over, and so is ours.
    if (be_app)
        be_app->PostMessage(B_QUIT_REQUESTED);
}
