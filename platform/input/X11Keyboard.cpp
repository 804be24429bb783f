#include "X11Keyboard.h"

#include "KeyCodes.h"

#include <AppDefs.h>
#include <Application.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// A member of one of its structures is named with a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {

// XCB's replies and errors are malloc'd.
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

// A keysym slot the mapping leaves empty (X11's NoSymbol).
constexpr uint32 kNoSymbol = 0;

xcb_screen_t* ScreenOf(xcb_connection_t* xcb, int number)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == number)
            return screens.data;
    }
    return nullptr;
}

}

bool X11Keyboard::Probe(std::string* why)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !name[0]) {
        *why = "no display to read the keyboard from: DISPLAY is not set";
        return false;
    }
    xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(xcb)) {
        xcb_disconnect(xcb);
        *why = "cannot open display \"" + std::string(name) + "\"";
        return false;
    }
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(xcb, &xcb_input_id);
    bool hasInput = input && input->present;
    xcb_disconnect(xcb);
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
    if (!m_readerAbandoned && m_xcb)
        xcb_disconnect(m_xcb);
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
    m_queue.Apply(m_state);
    if (m_lost.load(std::memory_order_acquire)) {
        SessionLost();
        return B_IO_ERROR;
    }
    KeyState::Clock::time_point now = KeyState::Clock::now();
    m_handed.Apply(m_state, now);
    m_state.Report(info, now);
    return B_OK;
}

bool X11Keyboard::TakePress(const HandedPress& press)
{
    return m_handed.Take(press);
}

status_t X11Keyboard::Connect()
{
    m_nextAttempt = std::chrono::steady_clock::now() + m_retryInterval;
    int screenNumber = 0;
    m_xcb = xcb_connect(nullptr, &screenNumber);
    xcb_screen_t* screen = xcb_connection_has_error(m_xcb) ? nullptr : ScreenOf(m_xcb, screenNumber);
    if (screen)
        m_root = screen->root;
    if (!screen || !SelectRawKeys()) {
        xcb_disconnect(m_xcb);
        m_xcb = nullptr;
        return B_NO_INIT;
    }
    SelectKeyboardChanges();
    LoadKeyboardMapping();
    LoadLockIndicators();
    LoadDownKeys();
    if (xcb_connection_has_error(m_xcb) || !StartReader()) {
        xcb_disconnect(m_xcb);
        m_xcb = nullptr;
        return B_NO_INIT;
    }
    m_connection = Connection::Open;
    return B_OK;
}

bool X11Keyboard::SelectRawKeys()
{
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_xcb, &xcb_input_id);
    if (!input || !input->present)
        return false;
    m_inputOpcode = input->major_opcode;
    xcb_input_xi_query_version_cookie_t version = xcb_input_xi_query_version(m_xcb, 2, 2);
    m_requestsSent += 1;
    Owned<xcb_input_xi_query_version_reply_t> versionReply(
        xcb_input_xi_query_version_reply(m_xcb, version, nullptr));
    if (!versionReply || versionReply->major_version < 2)
        return false;
    // Raw events come from every keyboard whichever window has the focus, and
    // listening to them grabs nothing.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask { { XCB_INPUT_DEVICE_ALL_MASTER, 1 },
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE };
    xcb_void_cookie_t select = xcb_input_xi_select_events_checked(m_xcb, m_root, 1, &mask.head);
    m_requestsSent += 1;
    Owned<xcb_generic_error_t> error(xcb_request_check(m_xcb, select));
    return !error;
}

void X11Keyboard::SelectKeyboardChanges()
{
    m_xkbEventBase = -1;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(m_xcb, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return;
    xcb_xkb_use_extension_cookie_t use = xcb_xkb_use_extension(m_xcb, 1, 0);
    m_requestsSent += 1;
    Owned<xcb_xkb_use_extension_reply_t> used(xcb_xkb_use_extension_reply(m_xcb, use, nullptr));
    if (!used || !used->supported)
        return;
    // The lock states arrive as indicator changes, so a pulse need not ask
    // for them; a new mapping or keyboard is re-read when it comes.
    uint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY;
    uint16 mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_void_cookie_t select = xcb_xkb_select_events_checked(
        m_xcb, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, mapParts, mapParts, nullptr);
    m_requestsSent += 1;
    Owned<xcb_generic_error_t> error(xcb_request_check(m_xcb, select));
    if (error)
        return;
    m_xkbEventBase = xkb->first_event;
    // The names never change on one connection; their numbers may.
    const char* names[] = { "Caps Lock", "Num Lock", "Scroll Lock" };
    uint32* atoms[] = { &m_capsLockName, &m_numLockName, &m_scrollLockName };
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i) {
        cookies[i] = xcb_intern_atom(m_xcb, 1, uint16(std::strlen(names[i])), names[i]);
        m_requestsSent += 1;
    }
    for (int i = 0; i < 3; ++i) {
        Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_xcb, cookies[i], nullptr));
        *atoms[i] = reply ? reply->atom : 0;
    }
}

void X11Keyboard::LoadDownKeys()
{
    // Selected first, then read: a key that goes down in between is down in
    // the keymap, and its press event is then taken as a repeat. The reader
    // does not run yet, so the key state is set here directly.
    xcb_query_keymap_cookie_t cookie = xcb_query_keymap(m_xcb);
    m_requestsSent += 1;
    Owned<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(m_xcb, cookie, nullptr));
    if (!reply)
        return;
    for (int key = 0; key < KeyState::kDeviceKeyCount; ++key) {
        if ((reply->keys[key / 8] >> (key % 8)) & 1) {
            m_state.SetKeyCode(key, m_codes[key]);
            m_state.SetDown(key);
        }
    }
}

bool X11Keyboard::StartReader()
{
    m_wakeReader = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeReader < 0) {
        std::fprintf(stderr, "%s: cannot read the keyboard: no event descriptor for its reader: %s\n",
            program_invocation_short_name, std::strerror(errno));
        return false;
    }
    m_stopReader = false;
    {
        std::lock_guard lock(m_syncMutex);
        m_readerRunning = true;
    }
    try {
        m_reader = std::thread([this] {
            ReaderLoop();
            {
                std::lock_guard ended(m_syncMutex);
                m_readerRunning = false;
            }
            m_syncDone.notify_all();
        });
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s: cannot read the keyboard: no thread for its reader: %s\n",
            program_invocation_short_name, error.what());
        {
            std::lock_guard lock(m_syncMutex);
            m_readerRunning = false;
        }
        close(m_wakeReader);
        m_wakeReader = -1;
        return false;
    }
    return true;
}

void X11Keyboard::StopReader()
{
    if (m_reader.joinable()) {
        m_stopReader = true;
        uint64_t one = 1;
        if (write(m_wakeReader, &one, sizeof one) < 0) {
            // An eventfd only refuses a write when its counter is full, and
            // then the reader is woken already.
        }
        // A reader waiting for the reply of a server that no longer answers
        // would keep the process from ending: it is left behind, with the
        // connection and the descriptor it uses.
        std::unique_lock lock(m_syncMutex);
        bool ended = m_syncDone.wait_for(lock, kReaderStopWait, [&] { return !m_readerRunning; });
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

bool X11Keyboard::Synchronize(std::chrono::milliseconds timeout)
{
    uint64 wanted;
    {
        std::lock_guard lock(m_syncMutex);
        if (!m_readerRunning)
            return false;
        wanted = ++m_syncWanted;
    }
    uint64_t one = 1;
    if (write(m_wakeReader, &one, sizeof one) < 0) {
        // Full: the reader is woken already.
    }
    std::unique_lock lock(m_syncMutex);
    return m_syncDone.wait_for(lock, timeout, [&] { return m_syncReached >= wanted || !m_readerRunning; })
        && m_syncReached >= wanted;
}

void X11Keyboard::SyncForTest()
{
    uint64 wanted;
    {
        std::lock_guard lock(m_syncMutex);
        wanted = m_syncWanted;
        if (m_syncReached >= wanted)
            return;
    }
    // Every event the server sent before the reply is ahead of it on the
    // connection. Not counted: the request is the test's, not a pulse's.
    xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(m_xcb);
    Owned<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(m_xcb, cookie, nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_xcb)) {
        HandleEvent(event);
        std::free(event);
    }
    {
        std::lock_guard lock(m_syncMutex);
        m_syncReached = wanted;
    }
    m_syncDone.notify_all();
}

void X11Keyboard::ReaderLoop()
{
    // Named so that it shows in a thread list (and tests can tell that the
    // keyboard is being read).
    pthread_setname_np(pthread_self(), "x11-keyboard");
    pollfd sources[2] = { { xcb_get_file_descriptor(m_xcb), POLLIN, 0 }, { m_wakeReader, POLLIN, 0 } };
    for (;;) {
        // What has arrived, and what a round trip for a new mapping left
        // queued; poll sees only the socket.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_xcb)) {
            HandleEvent(event);
            std::free(event);
        }
        if (xcb_connection_has_error(m_xcb)) {
            m_lost.store(true, std::memory_order_release);
            return;
        }
        SyncForTest();
        if (m_stopReader)
            return;
        sources[0].revents = sources[1].revents = 0;
        if (poll(sources, 2, -1) < 0 && errno != EINTR)
            return;
        if (sources[1].revents != 0) {
            uint64_t count;
            if (read(m_wakeReader, &count, sizeof count) < 0) {
                // Nothing to take: a wake-up already taken.
            }
        }
    }
}

void X11Keyboard::HandleEvent(const void* event)
{
    uint8 type = static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F;
    if (type == XCB_GE_GENERIC) {
        auto* generic = static_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != m_inputOpcode)
            return;
        if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS
            && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)
            return;
        auto* raw = static_cast<const xcb_input_raw_key_press_event_t*>(event);
        if (raw->detail >= uint32(KeyState::kDeviceKeyCount))
            return;
        uint8 key = uint8(raw->detail);
        if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS)
            m_queue.Push({ KeyEvent::Kind::Press, key, m_codes[key], 0, KeyState::Clock::now() });
        else
            m_queue.Push({ KeyEvent::Kind::Release, key, 0, 0, {} });
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        // Read at once: the keys that follow are named by the new mapping.
        if (static_cast<const xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD)
            LoadKeyboardMapping();
        return;
    }
    if (m_xkbEventBase >= 0 && type == m_xkbEventBase) {
        switch (static_cast<const xcb_xkb_map_notify_event_t*>(event)->xkbType) {
        case XCB_XKB_INDICATOR_STATE_NOTIFY:
            PushLocks(static_cast<const xcb_xkb_indicator_state_notify_event_t*>(event)->state);
            break;
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
            // The server copies the keymap of whichever keyboard was used
            // last, and that one may number its indicators differently.
            LoadKeyboardMapping();
            LoadLockIndicators();
            break;
        case XCB_XKB_MAP_NOTIFY:
            LoadKeyboardMapping();
            break;
        default:
            break;
        }
    }
}

void X11Keyboard::LoadKeyboardMapping()
{
    const xcb_setup_t* setup = xcb_get_setup(m_xcb);
    int minKey = setup->min_keycode;
    int maxKey = setup->max_keycode;
    xcb_get_keyboard_mapping_cookie_t cookie
        = xcb_get_keyboard_mapping(m_xcb, xcb_keycode_t(minKey), uint8(maxKey - minKey + 1));
    m_requestsSent += 1;
    Owned<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(m_xcb, cookie, nullptr));
    m_codes.fill(keycode::kOther);
    if (!reply)
        return;
    int symbolsPerKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply.get());
    int count = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int key = minKey; key <= maxKey && key < KeyState::kDeviceKeyCount; ++key) {
        // A key is named by its first keysym, the one it types unshifted.
        int first = (key - minKey) * symbolsPerKey;
        for (int level = 0; level < symbolsPerKey && first + level < count; ++level) {
            if (symbols[first + level] != kNoSymbol) {
                m_codes[key] = KeyCodeForKeysym(symbols[first + level]);
                break;
            }
        }
    }
}

void X11Keyboard::LoadLockIndicators()
{
    m_capsIndicator = m_numIndicator = m_scrollIndicator = -1;
    if (m_xkbEventBase < 0)
        return;
    struct Lock {
        uint32 name;
        int* indicator;
    };
    const Lock locks[] = { { m_capsLockName, &m_capsIndicator }, { m_numLockName, &m_numIndicator },
        { m_scrollLockName, &m_scrollIndicator } };
    for (const Lock& lock : locks) {
        if (lock.name == 0)
            continue;
        xcb_xkb_get_named_indicator_cookie_t cookie = xcb_xkb_get_named_indicator(m_xcb,
            XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID, lock.name);
        m_requestsSent += 1;
        Owned<xcb_xkb_get_named_indicator_reply_t> reply(
            xcb_xkb_get_named_indicator_reply(m_xcb, cookie, nullptr));
        if (reply && reply->found)
            *lock.indicator = reply->ndx;
    }
    xcb_xkb_get_indicator_state_cookie_t cookie = xcb_xkb_get_indicator_state(m_xcb, XCB_XKB_ID_USE_CORE_KBD);
    m_requestsSent += 1;
    Owned<xcb_xkb_get_indicator_state_reply_t> reply(
        xcb_xkb_get_indicator_state_reply(m_xcb, cookie, nullptr));
    if (reply)
        PushLocks(reply->state);
}

uint32 X11Keyboard::LocksOf(uint32 state) const
{
    auto isOn = [state](int indicator) { return indicator >= 0 && (state >> indicator) & 1; };
    uint32 locks = 0;
    if (isOn(m_capsIndicator))
        locks |= B_CAPS_LOCK;
    if (isOn(m_numIndicator))
        locks |= B_NUM_LOCK;
    if (isOn(m_scrollIndicator))
        locks |= B_SCROLL_LOCK;
    return locks;
}

void X11Keyboard::PushLocks(uint32 state)
{
    m_queue.Push({ KeyEvent::Kind::Locks, 0, 0, LocksOf(state), {} });
}

void X11Keyboard::SessionLost()
{
    m_connection = Connection::Lost;
    StopReader();
    // Without its X server the desktop session is over, and so is ours.
    if (be_app)
        be_app->PostMessage(B_QUIT_REQUESTED);
}
